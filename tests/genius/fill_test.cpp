#include "genius/fill.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/json_parse.h"
#include "genius/parser.h"

namespace quillet::genius {
namespace {

// The selections as the builder page sends them: a JSON array.
std::string fill(std::string_view templ, std::string_view selections) {
  const auto parsed = core::json::parse(selections);
  EXPECT_TRUE(parsed.ok()) << selections;
  return fill_genius_template(parse_genius_markup(templ), parsed.value().items());
}

struct FillCase {
  const char* templ;
  const char* selections;
  std::string expected;
};

TEST(FillGeniusTemplate, WritesEachSelection) {
  const char* kLetter = "Dear $(input:Name:text), (a:Apple/b:Banana)";
  const char* kInput = "[$(input:N:number)]";
  const char* kChoice = "[(a:Apple/b:Banana)]";
  const std::vector<FillCase> cases = {
      {kLetter, R"(["Ann", 1])", "Dear Ann, Banana"},
      {kLetter, R"(["Ann", 0, "extra", 7])", "Dear Ann, Apple"},
      // Fewer selections than fields: the text after them is still written.
      {kLetter, R"(["Ann"])", "Dear Ann, "},
      {kLetter, "[]", "Dear , "},
      // Choices take a whole number from 0 below the number of options.
      {kChoice, "[0]", "[Apple]"},
      {kChoice, "[2]", "[]"},
      {kChoice, "[5]", "[]"},
      {kChoice, "[-1]", "[]"},
      {kChoice, "[18446744073709551615]", "[]"},
      {kChoice, R"(["1"])", "[]"},
      {kChoice, "[1.0]", "[]"},
      {kChoice, "[1e0]", "[]"},
      {kChoice, "[true]", "[]"},
      {kChoice, "[null]", "[]"},
      {kChoice, "[[1]]", "[]"},
      // Inputs: strings as they are, numbers in their shortest form.
      {kInput, R"(["Grüße \"x\""])", "[Grüße \"x\"]"},
      {kInput, R"([""])", "[]"},
      {kInput, "[42]", "[42]"},
      {kInput, "[-7]", "[-7]"},
      {kInput, "[2.5]", "[2.5]"},
      {kInput, "[1.0]", "[1]"},
      {kInput, "[0.1]", "[0.1]"},
      {kInput, "[1e21]", "[1000000000000000000000]"},
      {kInput, "[1.5e-7]", "[0.00000015]"},
      {kInput, "[9007199254740993]", "[9007199254740992]"},
      {kInput, "[18446744073709551615]", "[18446744073709552000]"},
      {kInput, "[-9223372036854775808]", "[-9223372036854776000]"},
      {kInput, "[true]", "[]"},
      {kInput, "[null]", "[]"},
      {kInput, R"([{"a":1}])", "[]"},
      {kInput, R"([["x"]])", "[]"},
      // Text segments take no selection; each field takes the next one.
      {"(a:A/b:B)-$(input:X:text)-(c:C/d:D)", R"([1, "mid", 0])", "B-mid-C"},
      {"plain text", R"(["ignored"])", "plain text"},
  };
  for (const FillCase& c : cases) {
    EXPECT_EQ(fill(c.templ, c.selections), c.expected) << c.templ << " " << c.selections;
  }
}

}  // namespace
}  // namespace quillet::genius
