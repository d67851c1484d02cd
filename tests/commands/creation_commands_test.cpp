// The creation triggers and the clipboard capture through the dispatcher: the
// triggers answer before their capture runs and each call runs one capture
// of the window the context menu opened over; the capture answers the
// clipboard's forms (the CF_HTML fragment cases, RTF as base64) and fails
// while another program holds the clipboard.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "commands/support/engine_command_fixture.h"
#include "core/crypto/base64.h"
#include "core/log.h"
#include "platform/clipboard.h"
#include "platform/sim/sim_clipboard.h"
#include "platform/utf16.h"

namespace quillet::commands {
namespace {

using nlohmann::json;
using shell::sim::EmittedEvent;

std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

class CreationCommandTest : public testing_support::EngineCommandTest {
 protected:
  // The editor holds the text with the range selected, and the context menu
  // was opened over it.
  void menu_over_editor(std::u16string text, std::size_t start, std::size_t end) {
    editor.app->focused_field().set_text(std::move(text));
    editor.app->focused_field().select(start, end);
    f.engine.values.context_menu_source_window = editor.frame;
    f.engine.values.context_menu_source_position.store({300, 310});
    (void)f.app->window("context-menu")->show();
    (void)f.app->window("context-menu")->set_focus();
    (void)f.app->window("context-menu")->hide();
    f.app->clear_records();
  }
  platform::sim::SimClipboard& clipboard() { return f.desktop.sim_clipboard(); }
  platform::ClipboardFormat html() { return clipboard().register_format("HTML Format"); }

  core::LogCapture log;
};

TEST_F(CreationCommandTest, TriggersAnswerAtOnceAndEachCallCaptures) {
  menu_over_editor(u"one two three", 4, 7);
  EXPECT_EQ(call("trigger_snippet_creation_from_selection", json::object()), json(nullptr));
  EXPECT_EQ(call("trigger_snippet_creation_from_selection", json::object()), json(nullptr));
  EXPECT_TRUE(f.app->events().empty());
  EXPECT_EQ(
      log.out_lines(),
      std::vector<std::string>(2, "[ContextMenu] trigger_snippet_creation_from_selection called"));
  EXPECT_EQ(f.workers.run_all(), 2u);
  EXPECT_EQ(f.app->events(),
            std::vector<EmittedEvent>(2, {"open-snippet-creator", R"({"content":"two"})", {}}));
  EXPECT_EQ(f.desktop.foreground_window(), editor.frame);

  f.app->clear_records();
  EXPECT_EQ(call("trigger_template_creation_from_page", json::object()), json(nullptr));
  EXPECT_EQ(log.out_lines().back(), "[ContextMenu] trigger_template_creation_from_page called");
  EXPECT_TRUE(f.app->events().empty());
  f.workers.run_all();
  EXPECT_EQ(
      f.app->events(),
      (std::vector<EmittedEvent>{{"open-template-creator", R"({"content":"one two three"})", {}}}));
}

TEST_F(CreationCommandTest, CaptureAnswersTheClipboardsForms) {
  EXPECT_EQ(call("capture_clipboard", json::object()), json::object());
  const std::string page =
      "<html><body><!--StartFragment--><b>hi</b><!--EndFragment--></body></html>";
  const std::string header =
      "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000178\r\n"
      "StartFragment:0000000137\r\nEndFragment:0000000146\r\n";
  const std::string rtf = std::string("{\\rtf1 hi}") + '\0' + "\x01\xff";
  struct Case {
    std::string name;
    std::string block;
    std::string html;
  };
  const std::vector<Case> cases{
      {"fragment offsets", header + page, "<b>hi</b>"},
      // The fragment's start after its end: the HTML offsets.
      {"html offsets",
       "Version:0.9\r\nStartHTML:71\r\nEndHTML:78\r\nStartFragment:9\r\n"
       "EndFragment:2\r\n<p>ab</p>",
       "<p>ab</"},
      // An offset inside a character: from the first '<'.
      {"no usable offsets", "StartFragment:35\r\nEndFragment:36\r\n\xC3\xA9<i>x</i>", "<i>x</i>"},
      {"no tag at all", "plain", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clipboard().place({{platform::cf_unicodetext, platform::utf16_block(u"hi")},
                       {html(), bytes(c.block)},
                       {clipboard().register_format("Rich Text Format"), bytes(rtf)}});
    const json data = call("capture_clipboard", json::object());
    EXPECT_EQ(data["plainText"], "hi");
    EXPECT_EQ(data["html"], c.html);
    EXPECT_EQ(crypto::base64_decode(data["rtf"].get<std::string>()).value(), bytes(rtf));
    EXPECT_FALSE(data.contains("image"));
  }

  clipboard().hold_open_by_other_program(true);
  EXPECT_EQ(error("capture_clipboard", json::object()), "Failed to open clipboard");
}

// A picture alone captures as nothing, and the page can tell it from an
// empty clipboard.
TEST_F(CreationCommandTest, APictureIsToldApartFromAnEmptyClipboard) {
  EXPECT_EQ(call("clipboard_has_image", json::object()), json(false));
  clipboard().place({{platform::cf_dib, bytes("BM bitmap")}});
  EXPECT_EQ(call("capture_clipboard", json::object()), json::object());
  EXPECT_EQ(call("clipboard_has_image", json::object()), json(true));
  clipboard().place({{platform::cf_unicodetext, platform::utf16_block(u"text")}});
  EXPECT_EQ(call("clipboard_has_image", json::object()), json(false));
}

}  // namespace
}  // namespace quillet::commands
