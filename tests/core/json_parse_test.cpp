#include "core/json_parse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillet::core::json {
namespace {

TEST(JsonParse, KeepsEveryMemberInOrderWithRepeats) {
  auto value = parse(R"({"b":1,"a":{"x":[]},"b":null})");
  ASSERT_TRUE(value.ok()) << value.error().text();
  const auto& members = value->members();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].key, "b");
  EXPECT_EQ(members[1].key, "a");
  EXPECT_EQ(members[2].key, "b");
  EXPECT_TRUE(members[2].value.is_null());
  EXPECT_EQ(value->find("b")->as_u64(), 1u);
  EXPECT_EQ(value->find("a")->find("x")->kind(), Kind::array);
}

TEST(JsonParse, NumbersKeepHowTheyWereWritten) {
  auto value = parse(R"([0, -1, 18446744073709551615, -9223372036854775808, 1.0, 1e3, 2.5])");
  ASSERT_TRUE(value.ok());
  const auto& n = value->items();
  EXPECT_EQ(n[0].kind(), Kind::integer);
  EXPECT_FALSE(n[0].is_negative());
  EXPECT_TRUE(n[1].is_negative());
  EXPECT_EQ(n[1].as_i64(), -1);
  EXPECT_EQ(n[2].as_u64(), UINT64_MAX);
  EXPECT_EQ(n[3].as_i64(), INT64_MIN);
  EXPECT_EQ(n[4].kind(), Kind::floating);
  EXPECT_EQ(n[5].kind(), Kind::floating);
  EXPECT_EQ(n[5].as_double(), 1000.0);
  EXPECT_EQ(n[6].as_double(), 2.5);
}

TEST(JsonParse, RefusedTexts) {
  struct Case {
    std::string text;
    const char* error_part;
  };
  for (const auto& c : std::vector<Case>{
           {"\xEF\xBB\xBF{}", "byte-order mark"},
           {"{} {}", "line 1, column 4"},
           {"{}\n]", "line 2, column 1"},
           {"", "line 1, column 1"},
           {"{\"a\":1,}", "line 1, column 8"},
           {"[\"\xF0\x9F\x98\"]", "stream did not contain valid UTF-8"},
           {"[\"\xED\xA0\x80\"]", "stream did not contain valid UTF-8"},
           {"[\"\\ud800\"]", "surrogate"},
           {"[1, // note\n 2]", "line 1, column 5"},
           {"[1e400]", "number overflow"},
           {"[-1e400]", "number overflow"},
           {std::string(129, '[') + std::string(129, ']'), "nesting deeper than 128 levels"},
       }) {
    auto value = parse(c.text);
    ASSERT_FALSE(value.ok()) << c.text;
    EXPECT_NE(value.error().text().find(c.error_part), std::string::npos)
        << c.text << " -> " << value.error().text();
  }
  EXPECT_TRUE(parse(std::string(128, '[') + std::string(128, ']')).ok());
  const std::vector<std::uint8_t> bytes = {'"', 0xC3, 0xA9, '"'};
  EXPECT_EQ(parse_bytes(bytes)->as_string(), "é");
}

}  // namespace
}  // namespace quillet::core::json
