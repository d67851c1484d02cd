/*
 * Fixes the JSON form of power snippets: which input is accepted, the exact error text for what is
 * refused, and the text that is written back. Reading cases are pairs of input and error text,
 * where an empty error means that the read must succeed. Other cases read a text and write it
 * again, which brings out defaults, key order and dropped fields. The root record is read both as
 * text and as raw bytes, and a last test checks that copied elements share nothing with their
 * source.
 */
#include "storage/power_snippet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/json_parse.h"
#include "core/support/record_cases.h"

namespace quillet::storage {
namespace {

using core::testing::expect_reads;
using core::testing::rewritten;

// Puts `elements` unchanged into a snippet that is valid otherwise, so an error can come only from
// the elements. The argument must be a complete JSON value. `disabled` is left out on purpose of
// the default: callers see what reading fills in.
std::string snippet_with(const std::string& elements) {
  return R"({"id":"i","abbreviation":"a","elements":)" + elements +
         R"(,"tags":[],"createdAt":"c","updatedAt":"u","useCount":0})";
}

// useCount must fit 32 bits without a sign: 4294967295 is read, 4294967296 is refused. title,
// shortcut and disabled may be missing, but null is accepted only for the first two. An array is
// read by position: nine values are enough because the tenth, `disabled`, has a default, eight end
// before useCount, and eleven are too many.
TEST(PowerSnippet, Reading) {
  expect_reads<PowerSnippet>({
      {R"({"id":"i","abbreviation":"","elements":[],"tags":[],"createdAt":"c","updatedAt":"u","useCount":4294967295})",
       ""},
      {R"({"id":"i","abbreviation":"a","title":null,"shortcut":null,"elements":[],"tags":[],"createdAt":"c","updatedAt":"u","useCount":0,"disabled":true})",
       ""},
      {R"({"id":"i","abbreviation":"a","elements":[],"tags":[],"createdAt":"c","updatedAt":"u"})",
       "missing field `useCount`"},
      {R"({"id":"i","abbreviation":"a","tags":[],"createdAt":"c","updatedAt":"u","useCount":0})",
       "missing field `elements`"},
      {R"({"abbreviation":"a","elements":[],"tags":[],"createdAt":"c","updatedAt":"u","useCount":0})",
       "missing field `id`"},
      {R"({"id":"i","abbreviation":"a","elements":[],"createdAt":"c","updatedAt":"u","useCount":0})",
       "missing field `tags`"},
      {R"({"id":"i","abbreviation":"a","elements":[],"tags":[],"createdAt":"c","updatedAt":"u","useCount":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"i","abbreviation":"a","elements":[],"tags":[],"createdAt":"c","updatedAt":"u","useCount":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"id":"i","abbreviation":"a","elements":[],"tags":[],"createdAt":"c","updatedAt":"u","useCount":1.5})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"id":"i","abbreviation":"a","elements":[],"tags":[],"createdAt":"c","updatedAt":"u","useCount":0,"disabled":null})",
       "invalid type: null, expected a boolean"},
      {R"({"id":"i","abbreviation":"a","title":null,"title":"t","elements":[],"tags":[],"createdAt":"c","updatedAt":"u","useCount":0})",
       "duplicate field `title`"},
      {R"(["i","a",null,null,[],[],"c","u",0])", ""},
      {R"(["i","a",null,null,[],[],"c","u"])",
       "invalid length 8, expected struct PowerSnippet with 10 elements"},
      {R"(["i","a",null,null,[],[],"c","u",0,false,1])",
       "invalid length 11, expected struct PowerSnippet with 10 elements"},
      {R"("x")", "invalid type: string \"x\", expected struct PowerSnippet"},
  });
}

// `type` chooses the variant and may stand anywhere in an object. In an array it comes first and
// is not counted in the reported length, so `["text","c",false,1]` has length 3. Unknown keys are
// ignored in an object, but surplus array values are an error. A field with a default, such as
// `args`, may be missing but not null. An action may be given as a number, which must be below 16.
TEST(PowerElement, Reading) {
  expect_reads<PowerElement>({
      {R"({"content":"hi","type":"text"})", ""},
      {R"({"type":"tab","content":"x","config":{}})", ""},
      {R"(["tab"])", ""},
      {R"(["tab",1])",
       "invalid length 1, expected struct variant PowerElement::Tab with 0 elements"},
      {R"(["text","c"])", ""},
      {R"(["text"])",
       "invalid length 0, expected struct variant PowerElement::Text with 2 elements"},
      {R"(["launch"])",
       "invalid length 0, expected struct variant PowerElement::Launch with 2 elements"},
      {R"(["browser"])",
       "invalid length 0, expected struct variant PowerElement::Browser with 1 element"},
      {R"(["text","c",false,1])",
       "invalid length 3, expected struct variant PowerElement::Text with 2 elements"},
      {R"([])", "missing field `type`"},
      {R"({"type":"Text","content":"c"})",
       "unknown variant `Text`, expected one of `text`, `tab`, `enter`, `launch`, `browser`"},
      {R"({"content":"c"})", "missing field `type`"},
      {R"({"type":"text","type":"text","content":"c"})", "duplicate field `type`"},
      {R"({"type":0})", "invalid type: integer `0`, expected variant identifier"},
      {R"({"type":"text","content":"c","secret":null})", "invalid type: null, expected a boolean"},
      {R"({"type":"text"})", "missing field `content`"},
      {R"({"type":"launch"})", "missing field `path`"},
      {R"({"type":"launch","path":"p","args":null})", "invalid type: null, expected a string"},
      {R"({"type":"browser"})", "missing field `config`"},
      {R"({"type":"browser","config":{"start_url":"u","actions":[{"action":16}]}})",
       "invalid value: integer `16`, expected variant index 0 <= i < 16"},
      {R"(null)", "invalid type: null, expected internally tagged enum PowerElement"},
      {R"("tab")", "invalid type: string \"tab\", expected internally tagged enum PowerElement"},
  });
}

TEST(PowerElement, EveryVariantRoundTrips) {
  // Each text must be exactly what the writer produces, with every default spelled out, keys in
  // the writer's order and no blanks, because the output is compared with it directly.
  const char* written[] = {
      R"({"type":"text","content":"Dear \"you\"","secret":true})",
      R"({"type":"tab"})",
      R"({"type":"enter"})",
      R"({"type":"launch","path":"/usr/bin/editor","args":"--new"})",
      R"({"type":"browser","config":{"start_url":"https://a","headless":true,"actions":[)"
      R"({"action":"click","selector":"#go"}],"close_after":false,"chrome_path":"/c",)"
      R"("width":640,"height":480}})",
  };
  for (std::size_t i = 0; i < std::size(written); ++i) {
    SCOPED_TRACE(written[i]);
    auto element = core::parse_record<PowerElement>(written[i]);
    ASSERT_TRUE(element.ok()) << element.error().text();
    // Ties the order of the list above to the order of the variants in `step`: `text` is 0 and
    // `browser` is 4. Moving or inserting a variant means changing the list too.
    EXPECT_EQ(element->step.index(), i);
    EXPECT_EQ(*core::to_compact(core::write_record(*element)), written[i]);
  }
}

// Writing puts `type` first wherever it stood in the input. The omitted `secret` and `args` appear
// with their defaults, and an unknown key such as `x` is lost.
TEST(PowerElement, DefaultsAndTagFirstOnWriting) {
  EXPECT_EQ(rewritten<PowerElement>(R"({"content":"c","type":"text"})"),
            R"({"type":"text","content":"c","secret":false})");
  EXPECT_EQ(rewritten<PowerElement>(R"({"type":"launch","path":"p"})"),
            R"({"type":"launch","path":"p","args":""})");
  EXPECT_EQ(rewritten<PowerElement>(R"({"type":"enter","x":1})"), R"({"type":"enter"})");
}

// An unset title or shortcut is left out and not written as null, while `disabled` is written even
// when the input lacks it. Keys follow the record's order and not the input's, repeated tags are
// kept, and the unknown `extra` is dropped.
TEST(PowerSnippet, OptionalTextsLeftOutAndDisabledWritten) {
  EXPECT_EQ(rewritten<PowerSnippet>(snippet_with("[]")),
            R"({"id":"i","abbreviation":"a","elements":[],"tags":[],"createdAt":"c",)"
            R"("updatedAt":"u","useCount":0,"disabled":false})");
  EXPECT_EQ(
      rewritten<PowerSnippet>(
          R"({"shortcut":"Ctrl+Alt+K","title":"T","id":"i","abbreviation":"","elements":[],"tags":["x","x"],"createdAt":"c","updatedAt":"u","useCount":3,"extra":{"a":[1]}})"),
      R"({"id":"i","abbreviation":"","title":"T","shortcut":"Ctrl+Alt+K","elements":[],)"
      R"("tags":["x","x"],"createdAt":"c","updatedAt":"u","useCount":3,"disabled":false})");
}

// Creating needs abbreviation, elements and tags, while an update may be empty. A repeated key is
// refused even if its second value is null. In array form an update needs all six places, so unset
// fields are given as null and five values are too few.
TEST(PowerSnippetPayloads, Reading) {
  expect_reads<PowerSnippetCreate>({
      {R"({"abbreviation":"","elements":[],"tags":[]})", ""},
      {R"({"abbreviation":"a","title":null,"shortcut":null,"elements":[],"tags":[]})", ""},
      {R"({"abbreviation":"a","elements":[]})", "missing field `tags`"},
      {R"(["a",null,null,[],[]])", ""},
      {R"(["a",null,null,[]])",
       "invalid length 4, expected struct PowerSnippetCreate with 5 elements"},
  });
  expect_reads<PowerSnippetUpdate>({
      {R"({})", ""},
      {R"({"disabled":true})", ""},
      {R"({"elements":null,"title":null})", ""},
      {R"({"elements":[{"type":"tab"}],"elements":null})", "duplicate field `elements`"},
      {R"([null,null,null,null,null,null])", ""},
      {R"([null,null,null,null,null])",
       "invalid length 5, expected struct PowerSnippetUpdate with 6 elements"},
  });
  // A null field reads as unset, just like a missing one, so an update cannot tell the two apart
  // afterwards.
  auto update = core::parse_record<PowerSnippetUpdate>(R"({"disabled":true,"elements":null})");
  ASSERT_TRUE(update.ok());
  EXPECT_EQ(update->disabled, true);
  EXPECT_FALSE(update->elements || update->abbreviation || update->title || update->shortcut ||
               update->tags);
}

// `ownerId` may be missing or null, and in array form the second place may be left out. `snippets`
// is required in both forms.
TEST(PowerSnippetData, ReadingTheRoot) {
  expect_reads<PowerSnippetData>({
      {R"({"snippets":[]})", ""},
      {R"({"snippets":[],"ownerId":null})", ""},
      {R"({"ownerId":"o"})", "missing field `snippets`"},
      {R"([[]])", ""},
      {R"([[],"o"])", ""},
      {R"({"snippets":[],"snippets":[]})", "duplicate field `snippets`"},
  });
  // An error deep inside an element comes out with its own text and without the path to it.
  EXPECT_EQ(
      parse_power_snippet_data(R"({"snippets":[)" + snippet_with(R"([{"type":"launch"}])") + "]}")
          .error()
          .text(),
      "missing field `path`");
  auto parsed = parse_power_snippet_data(R"({"snippets":[],"ownerId":null})");
  ASSERT_TRUE(parsed.ok());
  EXPECT_FALSE(parsed->owner_id);
  EXPECT_FALSE(parse_power_snippet_data(R"({"snippets":[]} x)").ok());
  EXPECT_FALSE(parse_power_snippet_data("\xEF\xBB\xBF{\"snippets\":[]}").ok());
  // C3 opens a two-byte UTF-8 sequence, but 28 is no continuation byte. The byte reader reports
  // this as an encoding error, not as a JSON one.
  const std::string bad_utf8 = "{\"snippets\":[],\"ownerId\":\"\xC3\x28\"}";
  EXPECT_EQ(parse_power_snippet_data_bytes(
                {reinterpret_cast<const std::uint8_t*>(bad_utf8.data()), bad_utf8.size()})
                .error()
                .text(),
            "stream did not contain valid UTF-8");
}

TEST(PowerSnippetData, FileRoundTripIsByteForByte) {
  // Binary mode keeps line ends as they are, which matters because the written text is compared
  // byte for byte. The fixture must therefore have exactly the layout serialize_power_data
  // produces.
  std::ifstream in(QUILLET_FIXTURES "/records/power_snippets.json", std::ios::binary);
  ASSERT_TRUE(in) << "fixture missing";
  std::stringstream text;
  text << in.rdbuf();
  auto data = parse_power_snippet_data(text.str());
  ASSERT_TRUE(data.ok()) << data.error().text();
  ASSERT_EQ(data->snippets.size(), 2u);
  EXPECT_EQ(data->owner_id, "owner-1");
  EXPECT_EQ(*serialize_power_data(*data), text.str());
  // str() returns a new string each time; the const reference keeps this one alive, so the pointer
  // and size below belong to the same buffer.
  const auto& bytes = text.str();
  auto from_bytes = parse_power_snippet_data_bytes(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(from_bytes.ok());
  EXPECT_EQ(*from_bytes, *data);
}

// A browser element owns a nested list of actions, which a shallow copy would share. Equality is
// checked first, so a copy that lost data does not pass as independent. Emptying the copy's list
// must then leave the one action of the original in place.
TEST(PowerElement, ClonesAreIndependent) {
  auto original = core::parse_record<PowerSnippet>(snippet_with(
      R"([{"type":"browser","config":{"start_url":"u","actions":[{"action":"navigate","url":"x"}]}}])"));
  ASSERT_TRUE(original.ok());
  auto copy = clone_power_elements(original->elements);
  EXPECT_EQ(copy, original->elements);
  std::get<power::Browser>(copy[0].step).config.actions.clear();
  EXPECT_EQ(std::get<power::Browser>(original->elements[0].step).config.actions.size(), 1u);
}

}  // namespace
}  // namespace quillet::storage
