#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::core {
namespace {

TEST(Utf8, WellFormedAndIllFormedSequences) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  for (const auto& c : std::vector<Case>{
           {"", true},
           {std::string("a\0b", 3), true},
           {"\x7F", true},
           {"\xC2\x80", true},           // U+0080
           {"\xDF\xBF", true},           // U+07FF
           {"\xE0\xA0\x80", true},       // U+0800
           {"\xED\x9F\xBF", true},       // U+D7FF, just below the surrogates
           {"\xEE\x80\x80", true},       // U+E000, just above them
           {"\xEF\xBB\xBF", true},       // a byte-order mark is a character
           {"\xEF\xBF\xBF", true},       // U+FFFF
           {"\xF0\x90\x80\x80", true},   // U+10000
           {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
           {"\x80", false},              // continuation byte alone
           {"\xC0\x80", false},          // overlong NUL
           {"\xC1\xBF", false},          // overlong
           {"\xE0\x9F\xBF", false},      // overlong
           {"\xF0\x8F\xBF\xBF", false},  // overlong
           {"\xED\xA0\x80", false},      // U+D800
           {"\xED\xBF\xBF", false},      // U+DFFF
           {"\xF4\x90\x80\x80", false},  // above U+10FFFF
           {"\xF5\x80\x80\x80", false},
           {"\xFF", false},
           {"\xC3", false},  // cut short at the end
           {"\xE2\x82", false},
           {"\xF0\x9F\x98", false},
           {"\xC3(", false},  // second byte not a continuation
           {"\xE2\x28\xA1", false},
           {"\xF0\x9F\x98\x28", false},
           {"ok \xC3\xA9 then \xFF", false},
       }) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace quillet::core
