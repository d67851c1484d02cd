/*
 * Pins the JSON format of templates: which texts read, which error each bad text gives, and the
 * exact text written back. The reading cases go through a shared helper that takes pairs of input
 * and expected error, while the writing cases parse a text and compare its rewritten form. The
 * last test covers the step that moves older HTML content into the clipboard data, working on the
 * same records in memory.
 */
#include "storage/template.h"

#include <gtest/gtest.h>

#include "core/support/record_cases.h"
#include "storage/template_conversion.h"

namespace quillet::storage {
namespace {

using core::testing::expect_reads;
using core::testing::rewritten;

// Leaves out content, clipboardData, useCount and disabled, so the tests below show what a reader
// fills in for them. It is also spliced into a whole file further down, so a change here alters
// two expected texts.
constexpr const char* kMinimal =
    R"({"id":"i","name":"n","abbreviation":"a","tags":[],"createdAt":"c","updatedAt":"u"})";

TEST(Template, Reading) {
  // An array is read by position: id, name, abbreviation, content, clipboardData, tags, createdAt,
  // updatedAt, useCount, disabled. Leaving out the content slot therefore puts the map where a
  // string belongs, and seven elements end before updatedAt. The count 4294967295 is the largest a
  // u32 holds.
  expect_reads<Template>({
      {kMinimal, ""},
      {R"({"id":"i","name":"n","abbreviation":"a","content":null,"clipboardData":{"html":null},"tags":[],"createdAt":"c","updatedAt":"u","useCount":4294967295,"disabled":true})",
       ""},
      {R"({"id":"i","name":"n","abbreviation":"a","clipboardData":null,"tags":[],"createdAt":"c","updatedAt":"u"})",
       "invalid type: null, expected struct ClipboardData"},
      {R"({"id":"i","name":"n","abbreviation":"a","tags":[],"createdAt":"c","updatedAt":"u","useCount":null})",
       "invalid type: null, expected u32"},
      {R"({"id":"i","name":"n","abbreviation":"a","tags":[],"createdAt":"c","updatedAt":"u","disabled":null})",
       "invalid type: null, expected a boolean"},
      {R"({"id":"i","name":"n","abbreviation":"a","createdAt":"c","updatedAt":"u"})",
       "missing field `tags`"},
      {R"({"id":"i","name":"n","name":"m","abbreviation":"a","tags":[],"createdAt":"c","updatedAt":"u"})",
       "duplicate field `name`"},
      {R"(["i","n","a",null,{},[],"c","u"])", ""},
      {R"(["i","n","a",null,{},[],"c","u",3])", ""},
      {R"(["i","n","a",null,{},[],"c","u",3,false])", ""},
      {R"(["i","n","a",null,{},[],"c"])",
       "invalid length 7, expected struct Template with 10 elements"},
      {R"(["i","n","a",{},[],"c","u"])", "invalid type: map, expected a string"},
      {R"(["i","n","a",null,{},[],"c","u",3,false,1])",
       "invalid length 11, expected struct Template with 10 elements"},
  });
}

TEST(Template, Writing) {
  // An absent content is not written at all, while an absent clipboardData comes out as an empty
  // object and the count and flag as 0 and false.
  EXPECT_EQ(rewritten<Template>(kMinimal),
            R"({"id":"i","name":"n","abbreviation":"a","clipboardData":{},"tags":[],)"
            R"("createdAt":"c","updatedAt":"u","useCount":0,"disabled":false})");
  // Output follows the record's own field order, whatever the input order: html comes before image
  // and id comes first. The unknown key foreign is dropped.
  EXPECT_EQ(
      rewritten<Template>(
          R"({"clipboardData":{"image":"AA==","html":"<b>x</b>"},"content":"old","id":"i","name":"n","abbreviation":"a","tags":["t"],"createdAt":"c","updatedAt":"u","foreign":[1]})"),
      R"({"id":"i","name":"n","abbreviation":"a","content":"old",)"
      R"("clipboardData":{"html":"<b>x</b>","image":"AA=="},"tags":["t"],"createdAt":"c",)"
      R"("updatedAt":"u","useCount":0,"disabled":false})");
}

TEST(TemplateData, ReadingAndWritingTheFile) {
  expect_reads<TemplateData>({
      {R"({"templates":[]})", ""},
      {R"({"templates":[],"ownerId":null})", ""},
      {R"({"ownerId":"o"})", "missing field `templates`"},
      {R"([[]])", ""},
      {R"([[],"o",1])", "invalid length 3, expected struct TemplateData with 2 elements"},
  });
  // A null ownerId reads as no owner and is then left out of the written file, so the text does
  // not round-trip byte for byte.
  auto data =
      parse_template_data(std::string(R"({"ownerId":null,"templates":[)") + kMinimal + "]}");
  ASSERT_TRUE(data.ok());
  EXPECT_FALSE(data->owner_id);
  // The file form is indented by two spaces and ends at the closing brace, with no newline after
  // it.
  EXPECT_EQ(*serialize_template_data(*data),
            "{\n  \"templates\": [\n    {\n      \"id\": \"i\",\n      \"name\": \"n\",\n"
            "      \"abbreviation\": \"a\",\n      \"clipboardData\": {},\n      \"tags\": [],\n"
            "      \"createdAt\": \"c\",\n      \"updatedAt\": \"u\",\n      \"useCount\": 0,\n"
            "      \"disabled\": false\n    }\n  ]\n}");
}

TEST(TemplatePayloads, Reading) {
  expect_reads<TemplateCreate>({
      {R"({"name":"n","abbreviation":"a","clipboardData":{},"tags":[]})", ""},
      {R"({"name":"n","abbreviation":"a","clipboardData":{}})", "missing field `tags`"},
      {R"({"name":"n","abbreviation":"a","tags":[]})", "missing field `clipboardData`"},
      {R"(["n","a",{}])", "invalid length 3, expected struct TemplateCreate with 4 elements"},
  });
  // All five fields of an update may be left out, but the array form still needs its full length,
  // so four nulls are refused.
  expect_reads<TemplateUpdate>({
      {R"({"disabled":true})", ""},
      {R"({"clipboardData":null,"name":null})", ""},
      {R"({"name":"a","name":"b"})", "duplicate field `name`"},
      {R"([null,null,null,null])",
       "invalid length 4, expected struct TemplateUpdate with 5 elements"},
  });
  // A field that is not given stays unset, which lets an update tell "leave as it is" from a new
  // value.
  auto update = core::parse_record<TemplateUpdate>(R"({"disabled":true})");
  ASSERT_TRUE(update.ok());
  EXPECT_EQ(update->disabled, true);
  EXPECT_FALSE(update->name || update->abbreviation || update->clipboard_data || update->tags);
}

Template with_content(std::optional<std::string> content, ClipboardData clipboard = {}) {
  Template item;
  item.id = "i";
  item.content = std::move(content);
  item.clipboard_data = std::move(clipboard);
  return item;
}

TEST(TemplateConversion, MovesOlderContentIntoTheClipboard) {
  // The four templates cover the branches: HTML content with an empty clipboard moves over, empty
  // content is just cleared, content beside an existing rtf value stays put, and no content
  // changes nothing.
  TemplateData data;
  data.templates = {with_content("<p>A</p><p>B &amp; C</p>"), with_content(""),
                    with_content("kept", {.rtf = "e30="}), with_content(std::nullopt)};
  ASSERT_TRUE(convert_template_content(data));
  EXPECT_EQ(data.templates[0].content, std::nullopt);
  // The HTML is kept as it was, and the plain text is derived from it: the paragraph break becomes
  // a newline and the entity &amp; becomes &.
  EXPECT_EQ(data.templates[0].clipboard_data,
            (ClipboardData{.plain_text = "A\nB & C", .html = "<p>A</p><p>B &amp; C</p>"}));
  EXPECT_EQ(data.templates[1].content, std::nullopt);
  EXPECT_TRUE(data.templates[1].clipboard_data.empty());
  EXPECT_EQ(data.templates[2].content, "kept");
  EXPECT_EQ(data.templates[2].clipboard_data, ClipboardData{.rtf = "e30="});
  EXPECT_TRUE(data.templates[3].clipboard_data.empty());

  // The result tells whether anything changed. A second pass finds nothing to move, and the
  // template that still holds "kept" does not count as a change.
  EXPECT_FALSE(convert_template_content(data));
}

}  // namespace
}  // namespace quillet::storage
