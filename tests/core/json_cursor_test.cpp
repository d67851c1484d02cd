#include "core/json_cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_parse.h"

namespace quillet::core::json {
namespace {

// The string token read by the cursor, or none when it gave up.
std::optional<std::string> cursor_string(const std::string& token) {
  Cursor cursor(token);
  RawString raw;
  if (!cursor.string(raw) || !cursor.at_end()) return std::nullopt;
  return Cursor::decoded(raw);
}

TEST(JsonCursor, StringsDecodeAsTheDocumentReadsThem) {
  for (const std::string token : {
           R"("")",
           R"("plain text")",
           R"("\"\\\/\b\f\n\r\t")",
           R"("\u0000\u001f\u007f\u00e9\u20AC")",
           R"("\ud83d\ude00 and \uD834\uDD1E")",
           "\"p\xC3\xA4ss \xF0\x9F\x98\x80\"",
           R"("a\\u0041")",
       }) {
    SCOPED_TRACE(token);
    auto document = parse(token);
    ASSERT_TRUE(document.ok()) << document.error().text();
    const auto read = cursor_string(token);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, document->as_string());
  }
}

TEST(JsonCursor, GivesUpWhereTheDocumentRefuses) {
  for (const std::string token : {
           "\"unclosed",
           "\"tab\there\"",
           "\"line\nbreak\"",
           R"("\x")",
           R"("\u12")",
           R"("\u12G4")",
           R"("\ud800")",
           R"("\ud800\u0041")",
           R"("\udc00")",
           R"("\")",
       }) {
    SCOPED_TRACE(token);
    EXPECT_FALSE(parse(token).ok());
    EXPECT_FALSE(cursor_string(token));
  }
}

TEST(JsonCursor, SkipsWhatTheDocumentAcceptsAndNothingElse) {
  struct Case {
    std::string text;
    bool valid;
  };
  const std::vector<Case> cases = {
      {R"({"a":[1,-2,3.5,1e3,-0,true,false,null,{"b":{}}],"c":[]})", true},
      {"  [ 1 , 2 ]  ", true},
      {"[12345678901234567890123456789]", true},
      {"[1e308]", true},
      {"[1e-400]", true},
      {"[1e400]", false},
      {"[-1e400]", false},
      {"[01]", false},
      {"[1.]", false},
      {"[.5]", false},
      {"[-]", false},
      {"[1,]", false},
      {R"({"a":1,})", false},
      {R"({"a"})", false},
      {R"({1:2})", false},
      {"[nul]", false},
      {"[truex]", false},
      {"[1 2]", false},
      {std::string(128, '[') + std::string(128, ']'), true},
      {std::string(129, '[') + std::string(129, ']'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text).ok(), c.valid);
    Cursor cursor(c.text);
    EXPECT_EQ(cursor.skip_value() && cursor.at_end(), c.valid);
  }
}

TEST(JsonCursor, PlainUnsignedTakesOnlyPlainIntegersInRange) {
  struct Case {
    const char* text;
    bool plain;
    std::uint64_t value;
  };
  for (const auto& c : std::vector<Case>{
           {"0", true, 0},
           {"4294967295", true, 4294967295u},
           {"18446744073709551615", true, UINT64_MAX},
           {"18446744073709551616", false, 0},
           {"-0", false, 0},
           {"-1", false, 0},
           {"1.0", false, 0},
           {"1e2", false, 0},
           {"01", false, 0},
           {"\"1\"", false, 0},
       }) {
    SCOPED_TRACE(c.text);
    Cursor cursor(c.text);
    std::uint64_t value = 7;
    EXPECT_EQ(cursor.plain_unsigned(value), c.plain);
    if (c.plain) {
      EXPECT_EQ(value, c.value);
      EXPECT_TRUE(cursor.at_end());
    } else {
      EXPECT_EQ(cursor.position(), 0u);  // nothing taken
    }
  }
}

}  // namespace
}  // namespace quillet::core::json
