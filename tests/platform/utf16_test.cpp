/*
 * Checks conversion between UTF-8 and UTF-16 both ways, with ill-formed input replaced rather than
 * refused, and the byte blocks that hold UTF-16 text.
 */
#include "platform/utf16.h"

#include <gtest/gtest.h>

namespace quillet::platform {
namespace {

TEST(Utf16Test, ConvertsBothWaysAndReplacesIllFormedInput) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case round_trips[] = {
      {"", u""}, {"abc", u"abc"}, {"é€", u"é€"}, {"😀x", u"\xD83D\xDE00x"}, {"\r\n", u"\r\n"}};
  for (const Case& c : round_trips) {
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8) << c.utf8;
  }
  // A cut-off but valid start shares one U+FFFD; bytes that cannot form a character get one each,
  // so the three-byte encoded surrogate gives three.
  const Case from_bad_utf8[] = {{"a\xFF"
                                 "b",
                                 u"a\uFFFDb"},
                                {"\xC3", u"\uFFFD"},
                                // A cut-off character is one replacement.
                                {"\xE2\x82", u"\uFFFD"},
                                {"\xE2\x82x", u"\uFFFDx"},
                                {"\xC0\xAF", u"\uFFFD\uFFFD"},             // overlong
                                {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}};  // surrogate
  for (const Case& c : from_bad_utf8) EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16);
  EXPECT_EQ(utf16_to_utf8(u"a\xD800"), "a\xEF\xBF\xBD");
  EXPECT_EQ(utf16_to_utf8(u"\xDC00"
                          "b"),
            "\xEF\xBF\xBD"
            "b");
  // The first high surrogate has no partner and is replaced; the second pairs with the low one to
  // give U+10000, four bytes in UTF-8.
  EXPECT_EQ(utf16_to_utf8(u"\xD800\xD800\xDC00"), "\xEF\xBF\xBD\xF0\x90\x80\x80");
}

TEST(Utf16Test, BlocksAreLittleEndianWithATerminatingZeroUnit) {
  const std::vector<std::uint8_t> block = utf16_block(u"a€");
  // The euro sign is U+20AC, stored low byte first as AC 20.
  EXPECT_EQ(block, (std::vector<std::uint8_t>{'a', 0, 0xAC, 0x20, 0, 0}));
  EXPECT_EQ(utf16_from_block(block), u"a€");
  EXPECT_EQ(utf16_from_block(std::vector<std::uint8_t>{'a', 0, 'b'}), u"a");  // odd tail ignored
}

}  // namespace
}  // namespace quillet::platform
