// The simulated clipboard (formats, sequence number, open/close rules, another
// program holding it open) and the text/HTML layer over any clipboard.
#include <gtest/gtest.h>

#include <thread>

#include "platform/clipboard_text.h"
#include "platform/sim/sim_clipboard.h"

namespace quillet::platform::sim {
namespace {

// Copies the characters only, with no terminator added. The braces reach the vector's range
// constructor because the iterators do not convert to bytes.
std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(SimClipboardTest, FormatsAndSequenceNumberFollowEveryChange) {
  SimClipboard clipboard;
  const std::uint32_t start = clipboard.sequence_number();
  ASSERT_TRUE(clipboard.open().ok());
  ASSERT_TRUE(clipboard.empty().ok());
  const ClipboardFormat html = clipboard.register_format("HTML Format");
  EXPECT_GE(html, 0xC000u);
  EXPECT_EQ(clipboard.register_format("html format"), html);
  EXPECT_NE(clipboard.register_format("Rich Text Format"), html);
  EXPECT_EQ(clipboard.set_data(html, bytes("<b>x</b>")), ClipboardWrite::done);
  EXPECT_EQ(clipboard.set_data(cf_unicodetext, std::vector<std::uint8_t>{'x', 0, 0xE9, 0, 0, 0}),
            ClipboardWrite::done);
  // empty() and the two writes count one each; opening the clipboard and registering names leave
  // the number alone.
  EXPECT_EQ(clipboard.sequence_number(), start + 3);

  EXPECT_TRUE(clipboard.is_format_available(html).ok());
  EXPECT_TRUE(clipboard.is_format_available(cf_text).ok());  // made from the Unicode text
  EXPECT_FALSE(clipboard.is_format_available(clipboard.register_format("Rich Text Format")).ok());
  EXPECT_EQ(clipboard.get_data(html).value(), bytes("<b>x</b>"));
  // The Unicode block held x, 0xE9 and a terminator as two-byte units. The text made from it has
  // one byte for each, with a question mark in place of 0xE9.
  EXPECT_EQ(clipboard.get_data(cf_text).value(), (std::vector<std::uint8_t>{'x', '?', 0}));
  ASSERT_TRUE(clipboard.close().ok());
  // Text made on request is not listed. The HTML was written first but comes second, behind the
  // lower format number.
  EXPECT_EQ(clipboard.formats(), (std::vector<ClipboardFormat>{cf_unicodetext, html}));
}

TEST(SimClipboardTest, DataCallsNeedTheClipboardOpenByTheCaller) {
  SimClipboard clipboard;
  EXPECT_EQ(clipboard.empty().error().code, SimClipboard::error_clipboard_not_open);
  EXPECT_EQ(clipboard.get_data(cf_unicodetext).error().code,
            SimClipboard::error_clipboard_not_open);
  EXPECT_EQ(clipboard.set_data(cf_unicodetext, bytes("a")), ClipboardWrite::refused);
  EXPECT_FALSE(clipboard.close().ok());

  ASSERT_TRUE(clipboard.open().ok());
  // An open belongs to the thread that made it, so this one can neither open nor close. Joining
  // before the last close keeps the clipboard open while the other thread tries.
  std::thread other([&] {
    EXPECT_EQ(clipboard.open().error().code, SimClipboard::error_access_denied);
    EXPECT_FALSE(clipboard.close().ok());
  });
  other.join();
  EXPECT_TRUE(clipboard.close().ok());
}

TEST(SimClipboardTest, HeldOpenByAnotherProgramRefusesEveryOpen) {
  SimClipboard clipboard;
  clipboard.hold_open_by_other_program(true);
  const SysStatus opened = clipboard.open();
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().code, SimClipboard::error_access_denied);
  // Each call opens the clipboard for itself, so the same object fails while the other program
  // holds it and works again once it is released.
  ClipboardText text(clipboard);
  EXPECT_FALSE(text.write_text("x").ok());
  EXPECT_FALSE(text.read_text().ok());
  clipboard.hold_open_by_other_program(false);
  EXPECT_TRUE(text.write_text("x").ok());
  EXPECT_EQ(text.read_text().value(), "x");
}

TEST(ClipboardTextTest, TextRoundTripsAndReadStopsAtTheFirstZeroUnit) {
  SimClipboard clipboard;
  ClipboardText text(clipboard);
  ASSERT_TRUE(text.write_text("grüße 😀").ok());
  EXPECT_EQ(text.read_text().value(), "grüße 😀");
  EXPECT_EQ(clipboard.formats(), std::vector<ClipboardFormat>{cf_unicodetext});
  EXPECT_FALSE(clipboard.is_open());

  // Another program's block: an unpaired surrogate, a zero unit, then more.
  clipboard.place({{cf_unicodetext, {'a', 0, 0x00, 0xD8, 'b', 0, 0, 0, 'c', 0}}});
  // The lone 0xD800 becomes U+FFFD, three bytes in UTF-8, and the c behind the zero unit is
  // dropped. The literal is split because b is a hex digit and would join the \xBD escape.
  EXPECT_EQ(text.read_text().value(),
            "a\xEF\xBF\xBD"
            "b");
  clipboard.place({});
  EXPECT_FALSE(text.read_text().ok());
  EXPECT_FALSE(clipboard.is_open());
}

TEST(ClipboardTextTest, HtmlIsPlacedAsCfHtmlBesideItsPlainText) {
  SimClipboard clipboard;
  ASSERT_TRUE(ClipboardText(clipboard).write_html("<b>é</b>", "é").ok());
  EXPECT_EQ(clipboard.unicode_text(), "é");
  const auto block = clipboard.block(clipboard.register_format("HTML Format"));
  ASSERT_TRUE(block);
  // The stored block carries a zero byte that the document itself lacks, so it is checked here and
  // left out of the comparison below.
  ASSERT_EQ(block->back(), 0);
  EXPECT_EQ(std::string(block->begin(), block->end() - 1), cf_html_document("<b>é</b>"));
}

TEST(ClipboardTextTest, CfHtmlOffsetsCountBytes) {
  const std::string doc = cf_html_document("<b>x</b>");
  // Ten-digit offsets keep the header at 105 bytes whatever their values. The 32 bytes of opening
  // tags and marker put the fragment at 137, its 8 bytes end at 145, and 32 closing bytes end the
  // HTML at 177.
  EXPECT_EQ(doc.substr(0, 105),
            "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000177\r\n"
            "StartFragment:0000000137\r\nEndFragment:0000000145\r\n");
  EXPECT_EQ(doc.substr(105),
            "<html><body><!--StartFragment--><b>x</b><!--EndFragment--></body></html>");
  EXPECT_EQ(doc.size(), 177u);
  EXPECT_EQ(doc.substr(137, 145 - 137), "<b>x</b>");
  // The letter takes two bytes in UTF-8, so the fragment ends at 137 + 2 = 139, not 138.
  const std::string wide = cf_html_document("é");
  EXPECT_NE(wide.find("EndFragment:0000000139"), std::string::npos);
}

TEST(ClipboardTextTest, TheFragmentOfACfHtmlDocument) {
  EXPECT_EQ(cf_html_fragment(cf_html_document("<b>é</b>")), "<b>é</b>");
  // Start and end are both 137 here. An empty fragment range counts as unusable, so the whole HTML
  // range comes back.
  EXPECT_EQ(cf_html_fragment(cf_html_document("")),
            "<html><body><!--StartFragment--><!--EndFragment--></body></html>");
  struct Case {
    const char* document;
    const char* fragment;
  };
  // In the first case the headers take 14 + 12 = 26 bytes and the a tag 3, so 29 to 37 is exactly
  // the bold part. The second shows that blanks around a number are accepted. The third has no
  // HTML offsets either, so it falls through to the first '<'.
  for (const Case& c : {
           // Fragment offsets missing, reversed or beyond the text: the HTML range.
           Case{"StartHTML:29\r\nEndHTML:37\r\n<a><b>x</b>", "<b>x</b>"},
           Case{"StartFragment:9\r\nEndFragment:3\r\nStartHTML: 60 \r\nEndHTML:63\r\n<p>", "<p>"},
           Case{"StartFragment:0\r\nEndFragment:999\r\n<p>x</p>", "<p>x</p>"},
           // No usable range: from the first '<', or everything.
           Case{"Version:0.9\r\nStartHTML:x\r\nEndHTML:4\r\n<i>y</i>", "<i>y</i>"},
           Case{"plain", "plain"},
       }) {
    EXPECT_EQ(cf_html_fragment(c.document), c.fragment) << c.document;
  }
}

TEST(ClipboardTextTest, FailedWritesLeaveTheClipboardClosed) {
  SimClipboard clipboard;
  ClipboardText text(clipboard);
  clipboard.fail_allocation(true);
  const SysStatus written = text.write_text("x");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, 8u);
  EXPECT_FALSE(clipboard.is_open());
  // Each failure is switched off before the next is switched on, so every write fails for a single
  // reason.
  clipboard.fail_allocation(false);
  clipboard.fail_empty(true);
  EXPECT_FALSE(text.write_text("x").ok());
  EXPECT_FALSE(clipboard.is_open());
  clipboard.fail_empty(false);
  clipboard.fail_registration(true);
  EXPECT_FALSE(text.write_html("<i>x</i>", "x").ok());
  EXPECT_FALSE(clipboard.is_open());
  EXPECT_EQ(clipboard.register_format("HTML Format"), 0u);
}

}  // namespace
}  // namespace quillet::platform::sim
