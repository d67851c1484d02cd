// The clipboard capture: which formats fill which field, the CF_HTML offset
// cases, blocks read within their size, and a clipboard held by another program.
#include "clipboard/clipboard_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/crypto/base64.h"
#include "platform/sim/sim_clipboard.h"
#include "platform/utf16.h"

namespace quillet::clipboard {
namespace {

using Blocks = std::map<platform::ClipboardFormat, std::vector<std::uint8_t>>;

std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

std::vector<std::uint8_t> unicode(std::u16string_view units) {
  return platform::utf16_block(units);
}

class CaptureTest : public ::testing::Test {
 protected:
  platform::ClipboardFormat html() { return clipboard.register_format("HTML Format"); }
  platform::ClipboardFormat rtf() { return clipboard.register_format("Rich Text Format"); }
  ClipboardData capture() {
    auto data = capture_clipboard_data(clipboard);
    EXPECT_TRUE(data.ok());
    EXPECT_FALSE(clipboard.is_open());
    return data.ok() ? data.value() : ClipboardData{};
  }

  platform::sim::SimClipboard clipboard;
};

TEST_F(CaptureTest, TextOnlyAndEmpty) {
  EXPECT_TRUE(capture().empty());
  clipboard.place({{platform::cf_unicodetext, unicode(u"hi")}});
  EXPECT_EQ(capture(), (ClipboardData{.plain_text = "hi"}));
  // An unpaired surrogate comes back as U+FFFD.
  clipboard.place({{platform::cf_unicodetext, unicode(std::u16string(u"a") + char16_t(0xD800))}});
  EXPECT_EQ(capture().plain_text, "a\xEF\xBF\xBD");
}

TEST_F(CaptureTest, TextIsReadWithinItsBlock) {
  // No terminating zero unit: the text ends with the block.
  clipboard.place({{platform::cf_unicodetext, {'o', 0, 'k', 0}}});
  EXPECT_EQ(capture().plain_text, "ok");
}

TEST_F(CaptureTest, HtmlFragmentBetweenItsOffsets) {
  const std::string header =
      "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000177\r\n"
      "StartFragment:0000000137\r\nEndFragment:0000000145\r\n";
  std::vector<std::uint8_t> block =
      bytes(header + "<html><body><!--StartFragment--><b>x</b><!--EndFragment--></body></html>");
  block.push_back(0);
  // Slack after the terminating zero is not part of the text.
  for (char c : std::string("\xff\xfe junk")) block.push_back(static_cast<std::uint8_t>(c));
  clipboard.place({{html(), block}});
  EXPECT_EQ(capture().html, "<b>x</b>");
}

TEST_F(CaptureTest, HtmlFallsBackToTheHtmlRangeAndThenTheFirstTag) {
  struct Case {
    const char* name;
    std::string text;
    std::string html;
  };
  // A header of 26 bytes, then 21 bytes of HTML.
  const std::string html_range = "StartHTML:26\r\nEndHTML:47\r\n<html><b>x</b></html>";
  const Case cases[] = {
      {"fragment offsets missing", html_range, "<html><b>x</b></html>"},
      {"reversed", "StartFragment:30\nEndFragment:10\n<p>y</p>", "<p>y</p>"},
      {"equal", "StartFragment:5\r\nEndFragment:5\r\n<p>y</p>", "<p>y</p>"},
      {"beyond the text", "StartFragment:1\r\nEndFragment:999\r\n<p>y</p>", "<p>y</p>"},
      {"not a number", "StartFragment: x1\r\nEndFragment:5\r\n<p>y</p>", "<p>y</p>"},
      {"no tag at all", "plain words", "plain words"},
      {"white space around the numbers", "StartFragment:  0 \r\nEndFragment:\t3\r\nabcdef", "Sta"},
  };
  for (const Case& c : cases) {
    clipboard.place({{html(), bytes(c.text + '\0')}});
    EXPECT_EQ(capture().html, c.html) << c.name;
  }
}

TEST_F(CaptureTest, InvalidUtf8HtmlLeavesOnlyThatFieldAbsent) {
  const std::vector<std::uint8_t> rtf_block = {'{', '\\', 'r', 't', 'f', '}', 0};
  clipboard.place({{platform::cf_unicodetext, unicode(u"t")},
                   {html(), {'<', 0xC3, 0x28, '>', 0}},
                   {rtf(), rtf_block}});
  const ClipboardData data = capture();
  EXPECT_EQ(data.plain_text, "t");
  EXPECT_FALSE(data.html);
  // The RTF is the whole block, its terminating zero included.
  ASSERT_TRUE(data.rtf);
  EXPECT_EQ(crypto::base64_decode(*data.rtf).value(), rtf_block);
  EXPECT_FALSE(data.image);
}

TEST_F(CaptureTest, AHeldClipboardFailsTheCapture) {
  clipboard.hold_open_by_other_program(true);
  const auto data = capture_clipboard_data(clipboard);
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.error().text(), "Failed to open clipboard");
}

TEST(CfHtmlFragmentTest, OffsetsInsideACharacterFallBack) {
  // "é" (bytes 37 and 38) is two bytes; an end offset between them is not used.
  const std::string text = "StartFragment:34\r\nEndFragment:38\r\n<i>\xC3\xA9</i>";
  EXPECT_EQ(cf_html_fragment(text), "<i>\xC3\xA9</i>");
}

}  // namespace
}  // namespace quillet::clipboard
