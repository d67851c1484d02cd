/*
 * Checks the JSON form of clipboard data both ways. Writing leaves out absent fields and keeps a
 * fixed key order; reading takes a parsed value and either fills the fields or fails with an exact
 * error text. The optional reader adds a null or missing argument as a valid answer of no data.
 */
#include "clipboard/clipboard_data.h"

#include <gtest/gtest.h>

#include "core/json_parse.h"
#include "core/json_write.h"

namespace quillet::clipboard {
namespace {

std::string compact(const ClipboardData& data) {
  return *core::to_compact(write_clipboard_data(data));
}

TEST(ClipboardData, WritesOnlyPresentKeysInOrder) {
  EXPECT_EQ(compact({}), "{}");
  EXPECT_EQ(compact({.html = "<b>x</b>"}), R"({"html":"<b>x</b>"})");
  EXPECT_EQ(compact({.plain_text = "p", .html = "h", .rtf = "r", .image = "i"}),
            R"({"plainText":"p","html":"h","rtf":"r","image":"i"})");
}

// Input may be an object or an array of four places. Null fields and unknown keys are accepted,
// while a repeated key, a wrong type or a short array is an error.
TEST(ClipboardData, ReadsArgumentValues) {
  struct Case {
    const char* json;
    const char* error;  // empty when the read succeeds
  } cases[] = {
      {R"({"image":"i","plainText":null,"x":[1]})", ""},
      {R"([null,"h",null,null])", ""},
      {R"(["p","h","r"])", "invalid length 3, expected struct ClipboardData with 4 elements"},
      {R"({"html":"a","html":"b"})", "duplicate field `html`"},
      {R"({"rtf":1})", "invalid type: integer `1`, expected a string"},
      {R"("text")", "invalid type: string \"text\", expected struct ClipboardData"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto value = core::json::parse(c.json);
    ASSERT_TRUE(value.ok());
    auto data = read_clipboard_data_value(*value);
    if (*c.error == '\0') {
      EXPECT_TRUE(data.ok()) << data.error().text();
    } else {
      ASSERT_FALSE(data.ok());
      EXPECT_EQ(data.error().text(), c.error);
    }
  }
}

TEST(ClipboardData, OptionalReadTakesNullAsNone) {
  // A default-built value is JSON null, while the null pointer further down stands for an argument
  // that was not given.
  const core::json::Value null_value;
  auto from_null = read_optional_clipboard_data_value(&null_value);
  ASSERT_TRUE(from_null.ok());
  EXPECT_FALSE(from_null->has_value());
  auto missing = read_optional_clipboard_data_value(nullptr);
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
  auto value = core::json::parse(R"({"plainText":"p"})");
  auto given = read_optional_clipboard_data_value(&*value);
  ASSERT_TRUE(given.ok());
  // The first star opens the result, the second the optional inside it.
  EXPECT_EQ(**given, ClipboardData{.plain_text = "p"});
}

}  // namespace
}  // namespace quillet::clipboard
