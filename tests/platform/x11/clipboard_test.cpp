// The X11 clipboard against separate programs: xclip reads what the clipboard
// places and places what it reads, for every format that travels; large texts
// go by INCR; a paste counts as taken once the window in front fetched it; the
// sequence number counts every change of owner; an owner that does not answer
// makes a read fail after the time limit; a text it served leaves no copy in
// the memory it frees.
#include <gtest/gtest.h>
#include <string.h>

#include <thread>

#include "platform/clipboard_text.h"
#include "platform/utf16.h"
#include "platform/x11/support/text_client.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_connection.h"
#include "support/desktop_session.h"
#include "support/freed_block_watch.h"

namespace quillet::platform::x11 {
namespace {

using testing_support::ChildProcess;
using testing_support::run_command;

std::vector<std::uint8_t> bytes(std::string_view text, bool zero = true) {
  std::vector<std::uint8_t> out(text.begin(), text.end());
  if (zero) out.push_back(0);
  return out;
}

class X11ClipboardTest : public testing_support::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!testing_support::program_exists("xclip")) GTEST_SKIP() << "xclip is not installed";
    clipboard_ = X11Clipboard::open_display(display()).value();
  }

  // What xclip, a program of its own, reads from CLIPBOARD as `target`.
  std::string xclip_read(const std::string& target) {
    return run_command({"xclip", "-o", "-selection", "clipboard", "-t", target},
                       {.environment = server().environment()})
        .output;
  }

  // xclip takes CLIPBOARD with `content` as `target` and serves it until it loses it.
  std::unique_ptr<ChildProcess> xclip_place(const std::string& target, const std::string& content) {
    const std::uint32_t before = clipboard_->sequence_number();
    auto xclip = ChildProcess::start(
        {"xclip", "-quiet", "-i", "-selection", "clipboard", "-t", target},
        {.environment = server().environment(), .input = content, .quiet = true});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (clipboard_->sequence_number() == before && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return xclip;
  }

  // Places blocks as the desktop's callers do: open, empty, set each, close.
  void place(const std::vector<std::pair<ClipboardFormat, std::vector<std::uint8_t>>>& blocks) {
    ASSERT_TRUE(clipboard_->open());
    ASSERT_TRUE(clipboard_->empty());
    for (const auto& [format, block] : blocks) {
      ASSERT_EQ(clipboard_->set_data(format, block), ClipboardWrite::done);
    }
    ASSERT_TRUE(clipboard_->close());
  }

  std::optional<std::vector<std::uint8_t>> read(ClipboardFormat format) {
    EXPECT_TRUE(clipboard_->open());
    SysResult<std::vector<std::uint8_t>> block = clipboard_->get_data(format);
    EXPECT_TRUE(clipboard_->close());
    if (!block) return std::nullopt;
    return std::move(block).value();
  }

  ClipboardFormat format(std::string_view name) { return clipboard_->register_format(name); }

  std::unique_ptr<X11Clipboard> clipboard_;
};

TEST_F(X11ClipboardTest, TextGoesOutAsEveryTextTarget) {
  ASSERT_TRUE(ClipboardText(*clipboard_).write_text("héllo ✓ 🔑"));
  EXPECT_EQ(xclip_read("UTF8_STRING"), "héllo ✓ 🔑");
  EXPECT_EQ(xclip_read("text/plain;charset=utf-8"), "héllo ✓ 🔑");
  EXPECT_EQ(xclip_read("TEXT"), "héllo ✓ 🔑");
  EXPECT_EQ(xclip_read("STRING"), "h\xE9llo ? ?");  // Latin-1
  const std::string targets = xclip_read("TARGETS");
  for (const char* target : {"TARGETS", "TIMESTAMP", "UTF8_STRING", "STRING", "TEXT"}) {
    EXPECT_NE(targets.find(target), std::string::npos) << target;
  }
  EXPECT_EQ(targets.find("text/html"), std::string::npos);
  // While it owns the selection the clipboard answers from its own blocks.
  EXPECT_EQ(ClipboardText(*clipboard_).read_text().value(), "héllo ✓ 🔑");
}

TEST_F(X11ClipboardTest, HtmlRtfAndTheSecretHintGoOut) {
  ASSERT_TRUE(ClipboardText(*clipboard_).write_html("<b>é</b>", "é"));
  EXPECT_EQ(xclip_read("text/html"), "<b>é</b>");  // without the CF_HTML header
  EXPECT_EQ(xclip_read("UTF8_STRING"), "é");

  place({{format("Rich Text Format"), bytes("{\\rtf1 x}")},
         {cf_unicodetext, utf16_block(u"pw")},
         {format("ExcludeClipboardContentFromMonitorProcessing"), bytes("", true)},
         {format("CanIncludeInClipboardHistory"), {0, 0, 0, 0}},
         {format("CanUploadToCloudClipboard"), {0, 0, 0, 0}}});
  EXPECT_EQ(xclip_read("text/rtf"), "{\\rtf1 x}");
  EXPECT_EQ(xclip_read("x-kde-passwordManagerHint"), "secret");
  EXPECT_EQ(xclip_read("UTF8_STRING"), "pw");
}

TEST_F(X11ClipboardTest, WhatAnotherProgramPlacesComesInAsTheMappedFormats) {
  struct Case {
    std::string target;
    std::string content;
    ClipboardFormat format;
    std::vector<std::uint8_t> block;
  };
  const std::vector<Case> cases{
      {"UTF8_STRING", "naïve ✓", cf_unicodetext, utf16_block(u"naïve ✓")},
      {"STRING", "caf\xE9", cf_unicodetext, utf16_block(u"café")},
      {"text/html", "<i>x</i>", format("HTML Format"), bytes(cf_html_document("<i>x</i>"))},
      {"text/rtf", "{\\rtf1 y}", format("rich text format"), bytes("{\\rtf1 y}")},
      {"x-kde-passwordManagerHint", "secret", format("CanIncludeInClipboardHistory"), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto xclip = xclip_place(c.target, c.content);
    ASSERT_TRUE(xclip) << c.target;
    EXPECT_TRUE(clipboard_->is_format_available(c.format)) << c.target;
    EXPECT_EQ(read(c.format), c.block) << c.target;
  }
  // A picture is seen to be there, and never read.
  {
    const auto image = xclip_place("image/png", "\x89PNG\r\n\x1a\n");
    ASSERT_TRUE(image);
    EXPECT_TRUE(clipboard_->is_format_available(cf_dib));
    EXPECT_FALSE(clipboard_->is_format_available(cf_unicodetext));
    EXPECT_FALSE(read(cf_dib));
  }
  // A format the owner does not offer is not there.
  const auto xclip = xclip_place("text/html", "<p>only html</p>");
  EXPECT_FALSE(clipboard_->is_format_available(cf_dib));
  EXPECT_FALSE(clipboard_->is_format_available(format("Rich Text Format")));
  EXPECT_FALSE(read(format("Rich Text Format")));
  EXPECT_EQ(cf_html_fragment(
                std::string(reinterpret_cast<const char*>(read(format("HTML Format"))->data()))),
            "<p>only html</p>");
}

TEST_F(X11ClipboardTest, AMegabyteOfTextGoesByIncrBothWays) {
  std::string text;
  while (text.size() < 1024 * 1024) text += "line of text ✓ " + std::to_string(text.size()) + "\n";
  ASSERT_TRUE(ClipboardText(*clipboard_).write_text(text));
  EXPECT_EQ(xclip_read("UTF8_STRING"), text);

  // The answer is announced as INCR rather than sent whole.
  auto requestor = X11Connection::open(display()).value();
  Display* d = requestor->display();
  const Window window = XCreateSimpleWindow(d, requestor->root(), 0, 0, 1, 1, 0, 0, 0);
  const Atom property = requestor->atom("_TEST_SELECTION");
  XConvertSelection(d, requestor->atom("CLIPBOARD"), requestor->atom("UTF8_STRING"), property,
                    window, CurrentTime);
  XEvent event;
  do {
    XNextEvent(d, &event);
  } while (event.type != SelectionNotify);
  const std::optional<Property> answer = read_property(d, window, property);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->type, requestor->atom("INCR"));
  ASSERT_EQ(answer->items.size(), 1u);
  EXPECT_EQ(answer->items[0], text.size());

  // A second clipboard of its own connection reads it back through INCR.
  auto other = X11Clipboard::open_display(display()).value();
  const SysResult<std::string> read_back = ClipboardText(*other).read_text();
  ASSERT_TRUE(read_back) << read_back.error().message;
  EXPECT_EQ(read_back.value(), text);
}

// A password served as every text target, then replaced by another text, and
// again when the clipboard ends: no block the program frees meanwhile holds it
// in any of its forms (the block placed, the targets converted from it, what
// the conversions made on the way).
TEST_F(X11ClipboardTest, AServedTextLeavesNoCopyInFreedMemory) {
  const std::u16string password = u"p\u00E4ssw\u00F6rd Kz1Nd6Qa9";
  const std::vector<std::pair<ClipboardFormat, std::vector<std::uint8_t>>> placed{
      {cf_unicodetext, utf16_block(password)}};
  const std::string utf8 = utf16_to_utf8(password);
  const std::vector<std::uint8_t> latin1{'p', 0xE4, 's', 's', 'w', 0xF6, 'r', 'd', ' ',
                                         'K', 'z',  '1', 'N', 'd', '6',  'Q', 'a', '9'};
  std::vector<std::vector<std::uint8_t>> forms{
      {utf8.begin(), utf8.end()}, latin1, {placed[0].second.begin(), placed[0].second.end() - 2}};

  // A requestor of the test's own, so that the answers stay in Xlib's memory.
  auto requestor = X11Connection::open(display()).value();
  Display* d = requestor->display();
  const Window window = XCreateSimpleWindow(d, requestor->root(), 0, 0, 1, 1, 0, 0, 0);
  const Atom property = requestor->atom("_TEST_SELECTION");
  const Atom utf8_target = requestor->atom("UTF8_STRING");
  const Atom latin1_target = requestor->atom("STRING");
  const auto answer_is = [&](Atom target, std::span<const std::uint8_t> expected) {
    XConvertSelection(d, requestor->atom("CLIPBOARD"), target, property, window, CurrentTime);
    XEvent event;
    do {
      XNextEvent(d, &event);
    } while (event.type != SelectionNotify);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, window, property, 0, 1024, True, AnyPropertyType, &type, &format, &items,
                       &left, &data);
    const bool same = data != nullptr && items == expected.size() &&
                      std::equal(expected.begin(), expected.end(), data);
    if (data != nullptr) {
      explicit_bzero(data, items);
      XFree(data);
    }
    return same;
  };

  testing_support::watch_freed_blocks(std::move(forms));
  place(placed);
  EXPECT_TRUE(
      answer_is(utf8_target, {reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()}));
  EXPECT_TRUE(answer_is(latin1_target, latin1));
  ASSERT_TRUE(ClipboardText(*clipboard_).write_text("replaced"));
  place(placed);
  EXPECT_TRUE(answer_is(latin1_target, latin1));
  clipboard_.reset();
  EXPECT_EQ(testing_support::stop_watching_freed_blocks(), 0);
}

// A clipboard manager fetches every new clipboard at once (mutter's does): our
// paste is taken only once the window in front has fetched it.
TEST_F(X11ClipboardTest, APasteIsTakenWhenTheWindowInFrontFetchesItNotAnotherProgram) {
  std::string error;
  const auto client = testing_support::TextClient::start(display(), error);
  ASSERT_TRUE(client) << error;
  ASSERT_TRUE(session().activate(client->window()));
  ASSERT_TRUE(ClipboardText(*clipboard_).write_text("pasted"));
  EXPECT_EQ(xclip_read("UTF8_STRING"), "pasted");
  EXPECT_FALSE(clipboard_->wait_until_taken(std::chrono::milliseconds(300)));
  ASSERT_EQ(
      run_command({"xdotool", "key", "ctrl+v"}, {.environment = server().environment()}).status, 0);
  EXPECT_TRUE(clipboard_->wait_until_taken(std::chrono::seconds(5)));
  EXPECT_EQ(client->wait_for_text("pasted"), "pasted");
}

TEST_F(X11ClipboardTest, TheSequenceNumberCountsEveryChangeOfOwner) {
  const std::uint32_t start = clipboard_->sequence_number();
  ASSERT_TRUE(ClipboardText(*clipboard_).write_text("one"));
  EXPECT_EQ(clipboard_->sequence_number(), start + 1);
  {
    const auto xclip = xclip_place("UTF8_STRING", "two");
    EXPECT_EQ(clipboard_->sequence_number(), start + 2);
    EXPECT_EQ(ClipboardText(*clipboard_).read_text().value(), "two");
    ASSERT_TRUE(ClipboardText(*clipboard_).write_text("three"));
    EXPECT_EQ(clipboard_->sequence_number(), start + 3);
    EXPECT_EQ(xclip->wait(std::chrono::seconds(5)), 0);  // xclip ends when it loses the selection
  }
  // Opening and closing without emptying changes nothing.
  ASSERT_TRUE(clipboard_->open());
  ASSERT_TRUE(clipboard_->close());
  EXPECT_EQ(clipboard_->sequence_number(), start + 3);
}

TEST_F(X11ClipboardTest, AnOwnerThatDoesNotAnswerRunsOutOfTime) {
  auto quiet = X11Clipboard::open_display(display(), std::chrono::milliseconds(200)).value();
  auto owner = X11Connection::open(display()).value();
  const Window window = XCreateSimpleWindow(owner->display(), owner->root(), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(owner->display(), owner->atom("CLIPBOARD"), window, CurrentTime);
  XSync(owner->display(), False);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(quiet->open());
  const SysResult<std::vector<std::uint8_t>> block = quiet->get_data(cf_unicodetext);
  ASSERT_TRUE(quiet->close());
  ASSERT_FALSE(block);
  EXPECT_EQ(block.error().code, error_timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  EXPECT_FALSE(quiet->is_format_available(cf_unicodetext));
}

TEST_F(X11ClipboardTest, OpenIsHeldByOneThreadAndWritesNeedEmptying) {
  ASSERT_TRUE(clipboard_->open());
  std::thread([&] {
    const SysStatus other = clipboard_->open();
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().code, error_access_denied);
    EXPECT_EQ(clipboard_->close().error().code, error_clipboard_not_open);
  }).join();
  EXPECT_EQ(clipboard_->set_data(cf_unicodetext, utf16_block(u"x")), ClipboardWrite::refused);
  ASSERT_TRUE(clipboard_->empty());
  EXPECT_EQ(clipboard_->set_data(0, utf16_block(u"x")), ClipboardWrite::refused);
  EXPECT_EQ(clipboard_->set_data(cf_unicodetext, utf16_block(u"x")), ClipboardWrite::done);
  EXPECT_EQ(clipboard_->get_data(cf_unicodetext).value(), utf16_block(u"x"));
  ASSERT_TRUE(clipboard_->close());
  EXPECT_EQ(clipboard_->get_data(cf_unicodetext).error().code, error_clipboard_not_open);
  EXPECT_EQ(clipboard_->register_format("HTML Format"), clipboard_->register_format("html format"));
  EXPECT_NE(clipboard_->register_format("HTML Format"),
            clipboard_->register_format("Rich Text Format"));
  EXPECT_EQ(clipboard_->register_format(""), 0u);
}

}  // namespace
}  // namespace quillet::platform::x11
