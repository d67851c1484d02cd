/*
 * Checks the character classes, lower casing, UTF-8 stepping and trimming of the Unicode helpers.
 * The positions passed in and returned are byte offsets into UTF-8 text, while the classes take
 * whole code points. Several cases feed in malformed bytes, which must come through without being
 * lost or stopping the work.
 */
#include "core/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::core {
namespace {

TEST(Unicode, WhiteSpaceIsTheUnicodeProperty) {
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028,
                     0x2029, 0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
  // Zero-width space, the byte-order mark and the separators outside the
  // property are not white space.
  for (char32_t c : {U'\u200B', U'\uFEFF', U'\u180E', U'\x1C', U'\x1F', U'a', U'.'}) {
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(Unicode, WordCharactersAreLettersAndNumbersOfEveryScript) {
  for (char32_t c : {U'a', U'Z', U'7', U'\u00E9', U'\u0416', U'\u4E2D', U'\u00B2', U'\u2165',
                     U'\u0663', U'\u00BD'}) {
    EXPECT_TRUE(is_word_char(c)) << std::hex << static_cast<unsigned>(c);
  }
  // The underscore is not a word character here, unlike in the \w of regular expressions.
  for (char32_t c : {U'_', U'-', U'.', U'!', U'$', U' ', U'\u20AC', U'\U0001F600'}) {
    EXPECT_FALSE(is_word_char(c)) << std::hex << static_cast<unsigned>(c);
  }
  // The Roman numeral six is both numeric and alphabetic; superscript two is not alphabetic and
  // counts as a word character through its numeric side.
  EXPECT_TRUE(is_numeric(U'\u2165'));
  EXPECT_TRUE(is_alphabetic(U'\u2165'));
  EXPECT_FALSE(is_alphabetic(U'\u00B2'));
}

TEST(Unicode, FullLowerCasing) {
  EXPECT_EQ(to_lower("HeLLo World"), "hello world");
  EXPECT_EQ(to_lower("\u00C9T\u00C9"), "\u00E9t\u00E9");
  // One capital becomes two characters.
  EXPECT_EQ(to_lower("\u0130"), "i\u0307");
  // A final capital sigma becomes the final small sigma.
  EXPECT_EQ(to_lower("\u039F\u0394\u039F\u03A3"), "\u03BF\u03B4\u03BF\u03C2");
  EXPECT_EQ(to_lower(""), "");
  // The malformed byte is kept as it is. The literals are split because a B or b right after \xFF
  // would be read as another hex digit.
  EXPECT_EQ(to_lower("A\xFF"
                     "B"),
            "a\xFF"
            "b");
}

TEST(Unicode, ScalarsAndBoundaries) {
  // The characters take 1, 2, 3 and 4 bytes, so they start at 0, 1, 3 and 6, and the text ends at
  // 10.
  const std::string text = "a\u00E9\u20AC\U0001F600";
  EXPECT_EQ(scalar_at(text, 0)->value, U'a');
  EXPECT_EQ(scalar_at(text, 1)->value, U'\u00E9');
  EXPECT_EQ(scalar_at(text, 1)->length, 2u);
  EXPECT_EQ(scalar_at(text, 3)->length, 3u);
  EXPECT_EQ(scalar_at(text, 6)->value, U'\U0001F600');
  EXPECT_EQ(scalar_at(text, 6)->length, 4u);
  EXPECT_FALSE(scalar_at(text, 10).has_value());
  // A malformed byte reads as the replacement character with length 1, so a loop that steps by
  // length still moves on.
  EXPECT_EQ(scalar_at("\xFFz", 0)->value, U'\uFFFD');
  EXPECT_EQ(scalar_at("\xFFz", 0)->length, 1u);

  EXPECT_EQ(last_char_start(text), 6u);
  EXPECT_EQ(last_char_start(""), 0u);
  // Offset 2 is inside the two-byte letter, so the next boundary is 3.
  EXPECT_EQ(next_char_boundary(text, 2), 3u);
  EXPECT_EQ(next_char_boundary(text, 7), 10u);

  std::string built;
  for (char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}) {
    append_utf8(built, c);
  }
  EXPECT_EQ(built, text);
  std::string replaced;
  // A surrogate has no UTF-8 form, so the replacement character is written instead.
  append_utf8(replaced, 0xD800);
  EXPECT_EQ(replaced, "\uFFFD");
}

TEST(Unicode, TrimTakesUnicodeWhiteSpaceFromBothEndsOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  // White space between other characters stays, the zero-width space is not trimmed, and malformed
  // bytes at the ends stop the trimming.
  for (const auto& c : std::vector<Case>{
           {"", ""},
           {" \t\r\n", ""},
           {"  a b  ", "a b"},
           {"\u00A0\u3000x\u2003y\u2029\u0085", "x\u2003y"},
           {"\u200Bx\u200B", "\u200Bx\u200B"},
           {"\xFF \xC3", "\xFF \xC3"},
           {" \xC3\xA9 ", "\u00E9"},
       }) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << ::testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace quillet::core
