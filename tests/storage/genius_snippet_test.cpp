/*
 * Covers the JSON form of genius snippets, the file that holds them, the create and update
 * payloads, and the writing of parsed templates. Reads are checked through tables in which an
 * empty message means success, and writes by comparing exact text, so key order and left-out keys
 * both count. The file test goes from text to data, to indented text and back through the byte
 * parser. Reading and writing are not symmetric: some fields may be absent on input but are still
 * written.
 */
#include "storage/genius_snippet.h"

#include <gtest/gtest.h>

#include "core/support/record_cases.h"
#include "storage/parsed_template.h"

namespace quillet::storage {
namespace {

using core::testing::expect_reads;
using core::testing::rewritten;

// Title and disabled may be absent from an object. Key names are matched with exact case, so
// `usecount` is skipped as unknown and useCount is then reported missing.
TEST(GeniusSnippet, Reading) {
  // In array form the title still needs its place, as null if there is none. Without it every
  // later value moves up: "t" is taken as the title and the tag list lands on the template, giving
  // the "sequence" error. Only the last field, disabled, may be dropped, so eight elements pass
  // and seven fail.
  expect_reads<GeniusSnippet>({
      {R"({"id":"i","abbreviation":"a","template":"t","tags":[],"createdAt":"c","updatedAt":"u","useCount":0})",
       ""},
      {R"({"id":"i","abbreviation":"a","template":"t","tags":[],"createdAt":"c","updatedAt":"u"})",
       "missing field `useCount`"},
      {R"({"id":"i","abbreviation":"a","tags":[],"createdAt":"c","updatedAt":"u","useCount":0})",
       "missing field `template`"},
      {R"({"id":"i","abbreviation":"a","template":"t","tags":[],"createdAt":"c","updatedAt":"u","useCount":0,"disabled":null})",
       "invalid type: null, expected a boolean"},
      {R"({"id":"i","abbreviation":"a","template":"t","tags":[],"createdAt":"c","updatedAt":"u","usecount":0})",
       "missing field `useCount`"},
      {R"({"id":"i","id":"j","abbreviation":"a","template":"t","tags":[],"createdAt":"c","updatedAt":"u","useCount":0})",
       "duplicate field `id`"},
      {R"(["i","a",null,"t",[],"c","u",0])", ""},
      {R"(["i","a","t",[],"c","u",0])", "invalid type: sequence, expected a string"},
      {R"(["i","a",null,"t",[],"c","u"])",
       "invalid length 7, expected struct GeniusSnippet with 9 elements"},
      {R"(5)", "invalid type: integer `5`, expected struct GeniusSnippet"},
  });
}

TEST(GeniusSnippet, WritingLeavesOutTitleAndKeepsDisabled) {
  // A null title is left out on writing, while disabled is written as false although the input
  // lacks it. The unknown key x does not survive.
  EXPECT_EQ(
      rewritten<GeniusSnippet>(
          R"({"useCount":2,"title":null,"id":"i","abbreviation":"a","template":"Dear {{name}}","tags":[],"createdAt":"c","updatedAt":"u","x":[{}]})"),
      R"({"id":"i","abbreviation":"a","template":"Dear {{name}}","tags":[],"createdAt":"c",)"
      R"("updatedAt":"u","useCount":2,"disabled":false})");
  GeniusSnippet with_title{.id = "i",
                           .abbreviation = "a",
                           .title = "T",
                           .template_text = "t",
                           .tags = {"x"},
                           .created_at = "c",
                           .updated_at = "u",
                           .use_count = 1,
                           .disabled = true};
  // When set, the title is written between abbreviation and template, the same place it has in the
  // array form.
  EXPECT_EQ(*core::to_compact(serialize_genius_snippet(with_title)),
            R"({"id":"i","abbreviation":"a","title":"T","template":"t","tags":["x"],)"
            R"("createdAt":"c","updatedAt":"u","useCount":1,"disabled":true})");
}

TEST(GeniusSnippetData, ReadingAndWritingTheFile) {
  // The owner is optional in both forms, so an array holding just an empty snippet list is a
  // complete file.
  expect_reads<GeniusSnippetData>({
      {R"({"snippets":[]})", ""},
      {R"({"ownerId":"o"})", "missing field `snippets`"},
      {R"([[]])", ""},
      {R"([])", "invalid length 0, expected struct GeniusSnippetData with 2 elements"},
  });
  auto data = parse_genius_snippet_data(
      R"({"snippets":[{"id":"i","abbreviation":"a","template":"t","tags":[],"createdAt":"c","updatedAt":"u","useCount":0}],"ownerId":null})");
  ASSERT_TRUE(data.ok()) << data.error().text();
  // The file is indented by two spaces with no newline at the end, and a null owner is left out,
  // not written as null.
  EXPECT_EQ(*serialize_genius_data(*data),
            "{\n  \"snippets\": [\n    {\n      \"id\": \"i\",\n      \"abbreviation\": \"a\",\n"
            "      \"template\": \"t\",\n      \"tags\": [],\n      \"createdAt\": \"c\",\n"
            "      \"updatedAt\": \"u\",\n      \"useCount\": 0,\n      \"disabled\": false\n"
            "    }\n  ]\n}");
  // An owner is set so that the trip through the byte parser covers ownerId too.
  data->owner_id = "o";
  auto text = serialize_genius_data(*data);
  const std::string& bytes = *text;
  // The argument is a pointer and length into text, which therefore has to stay alive during the
  // call.
  auto again = parse_genius_snippet_data_bytes(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *data);
}

TEST(GeniusSnippetPayloads, Reading) {
  // The title may be missing from an object but must hold its position in an array, so three
  // elements are too few.
  expect_reads<GeniusSnippetCreate>({
      {R"({"abbreviation":"a","template":"t","tags":[]})", ""},
      {R"({"abbreviation":"a","template":"t"})", "missing field `tags`"},
      {R"(["a",null,"t",[]])", ""},
      {R"(["a",null,"t"])",
       "invalid length 3, expected struct GeniusSnippetCreate with 4 elements"},
  });
  // Here all fields are optional and null is accepted even for disabled, unlike in the stored
  // snippet. The array form still demands five positions, so four nulls fail.
  expect_reads<GeniusSnippetUpdate>({
      {R"({})", ""},
      {R"({"disabled":null,"title":null})", ""},
      {R"({"tags":1})", "invalid type: integer `1`, expected a sequence"},
      {R"([null,null,null,null])",
       "invalid length 4, expected struct GeniusSnippetUpdate with 5 elements"},
  });
}

TEST(ParsedTemplate, Writing) {
  // The two inputs differ in having a regex. Without one the key is written as null, in contrast
  // to the snippet title, which disappears.
  ParsedTemplate parsed{
      .segments = {{TextSegment{"Dear "}},
                   {InputSegment{.label = "Name", .validation = "text"}},
                   {InputSegment{.label = "Zip", .validation = "regex", .regex = "^[0-9]{5}$"}},
                   {ChoiceSegment{.group = {{{"a", "Apple"}, {"b", "Banana"}}}, .index = 0}}},
      .choice_count = 1};
  EXPECT_EQ(*core::to_compact(serialize_parsed_template(parsed)),
            R"({"segments":[{"type":"text","content":"Dear "},)"
            R"({"type":"input","label":"Name","validation":"text","regex":null},)"
            R"({"type":"input","label":"Zip","validation":"regex","regex":"^[0-9]{5}$"},)"
            R"({"type":"choice","group":{"choices":[{"key":"a","value":"Apple"},)"
            R"({"key":"b","value":"Banana"}]},"index":0}],"choice_count":1})");
  // An empty template still writes both keys.
  EXPECT_EQ(*core::to_compact(serialize_parsed_template({})),
            R"({"segments":[],"choice_count":0})");
}

}  // namespace
}  // namespace quillet::storage
