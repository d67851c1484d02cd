/*
 * Checks the one-line summary shown for clipboard data. Plain text wins over the other fields and
 * is cut after 100 characters; without it, HTML and then an image give a fixed label.
 */
#include "clipboard/clipboard_preview.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::clipboard {
namespace {

TEST(ClipboardPreview, PlainTextLength) {
  const std::string hundred(100, 'a');
  EXPECT_EQ(clipboard_preview({.plain_text = hundred}), hundred);
  // The limit is inclusive: 100 characters stay whole, and the 101st is replaced by three dots
  // that come on top of the 100.
  EXPECT_EQ(clipboard_preview({.plain_text = hundred + "b"}), hundred + "...");
  // Text that is present but empty gives an empty preview, not the [Empty] label.
  EXPECT_EQ(clipboard_preview({.plain_text = std::string()}), "");

  // Characters count, not bytes: 60 two-byte characters (120 bytes) and 100
  // three-byte ones are shown whole, without an ellipsis.
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "\u00e9";
  EXPECT_EQ(clipboard_preview({.plain_text = sixty}), sixty);
  std::string hundred_wide;
  for (int i = 0; i < 100; ++i) hundred_wide += "\u4e2d";
  EXPECT_EQ(clipboard_preview({.plain_text = hundred_wide}), hundred_wide);

  // The cut falls on whole characters.
  std::string long_text;
  for (int i = 0; i < 150; ++i) long_text += "\u4e2d";
  std::string first;
  for (int i = 0; i < 100; ++i) first += "\u4e2d";
  EXPECT_EQ(clipboard_preview({.plain_text = long_text}), first + "...");
}

TEST(ClipboardPreview, OtherContent) {
  EXPECT_EQ(clipboard_preview({.html = "<b>x</b>", .image = "AAAA"}), "[Rich text content]");
  EXPECT_EQ(clipboard_preview({.image = "AAAA"}), "[Image content]");
  // RTF alone has no label of its own and counts as empty.
  EXPECT_EQ(clipboard_preview({.rtf = "e1xydGY="}), "[Empty]");
  EXPECT_EQ(clipboard_preview({}), "[Empty]");
  EXPECT_EQ(clipboard_preview({.plain_text = "p", .html = "<b>h</b>"}), "p");
}

}  // namespace
}  // namespace quillet::clipboard
