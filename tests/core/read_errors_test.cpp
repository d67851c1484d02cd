/*
 * Checks that without_read_text removes from a read error the pieces quoted from the input, while
 * the position, the kind of mistake and the expected type stay. Most messages come from really
 * failing reads through read_error, two are given as literals.
 */
#include "core/read_errors.h"

#include <gtest/gtest.h>

#include "core/json_parse.h"
#include "core/record.h"

namespace quillet::core::json {
namespace {

struct Reply {
  std::string token;
  std::uint32_t count = 0;
  static auto describe() {
    using namespace fields;
    return record<Reply>("Reply", field("token", &Reply::token), field("count", &Reply::count));
  }
};

std::string read_error(std::string_view text) {
  auto read = parse_record<Reply>(text);
  return read ? "" : read.error().text();
}

TEST(ReadErrors, WithoutReadTextKeepsWhatWentWrongAndWhereOnly) {
  struct Case {
    std::string read;
    std::string cleaned;
  };
  // The first text is 30 characters long, 10 up to the opening quote of the value and 20 of token,
  // so the missing quote is reported at column 31. The value with escaped quotes and a backslash
  // shows that a quote inside the quoted text must not end the removal early.
  const Case cases[] = {
      {read_error(R"({"token":"tok_0123456789abcdef)"),
       "parse error at line 1, column 31: syntax error while parsing value - invalid string: "
       "missing closing quote"},
      {read_error(R"({"tok_0123456789abcdef)"),
       "parse error at line 1, column 23: syntax error while parsing object key - invalid string: "
       "missing closing quote; expected string literal"},
      {read_error(R"({"token":"t","count":"tok_01234 \"quoted\" \\ 1"})"),
       "invalid type: string, expected u32"},
      {read_error(R"({"token":271828,"count":1})"), "invalid type: integer, expected a string"},
      {read_error(R"({"token":2.5e3,"count":1})"),
       "invalid type: floating point, expected a string"},
      {"unknown variant `secret`, expected `a` or `b`", "unknown variant, expected `a` or `b`"},
      {"parse error at line 1, column 2: syntax error while parsing object key - invalid literal; "
       "last read: '{tok'; expected string literal",
       "parse error at line 1, column 2: syntax error while parsing object key - invalid literal; "
       "expected string literal"},
      {read_error(R"({"token":"t"})"), "missing field `count`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(without_read_text(c.read), c.cleaned) << c.read;
    // Tested apart from the expected texts, so a token copied into the table by mistake fails as
    // well.
    EXPECT_EQ(without_read_text(c.read).find("tok_"), std::string::npos);
  }
}

}  // namespace
}  // namespace quillet::core::json
