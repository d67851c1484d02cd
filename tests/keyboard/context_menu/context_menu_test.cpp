/*
 * Drives the custom context menu and its three captures on a simulated desktop and compares the
 * input sent, window actions, events, log lines and sleeps. show_custom_context_menu stores the
 * clicked point and the window in front in the shared values. capture_selection_for_snippet and
 * capture_page_for_template read them back to return to that window, copy from it and send the
 * text in an event. For that reason most tests show the menu first, hide its window as the page
 * would, and only then capture. open_snippet_creator is the exception, as it copies from whatever
 * is in front without the menu.
 */
#include "keyboard/context_menu/context_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "keyboard/context_menu/captures.h"
#include "keyboard/support/power_user_fixture.h"

namespace quillet::keyboard {
namespace {

namespace vk = platform::vk;
using shell::sim::EmittedEvent;
using std::chrono::milliseconds;
using Strings = std::vector<std::string>;

class ContextMenuTest : public testing_support::PowerUserFixture {
 public:
  // The window must be registered and have a handle, as value() throws on an empty result.
  platform::WindowHandle menu_window() {
    return app->window("context-menu")->native_handle().value();
  }
  // The user picks an item: the page hides its window.
  void page_hides_menu() { ASSERT_TRUE(app->window("context-menu")->hide().ok()); }
  // start and end count UTF-16 units of the text, end excluded, and equal values leave a caret
  // with nothing selected. In "pick this" the range 5 to 9 is "this".
  void editor_holds(std::u16string text, std::size_t start, std::size_t end) {
    editor.app->focused_field().set_text(std::move(text));
    editor.app->focused_field().select(start, end);
  }
  // Works on a copy of the recorded events and gives nullopt when there are none, so a comparison
  // with an expected event fails cleanly instead of reading past an empty list.
  std::optional<EmittedEvent> last_event() {
    const auto events = app->events();
    if (events.empty()) return std::nullopt;
    return events.back();
  }
};

// Opening while Alt is held must first let go of both Alt keys, or the modifier would stay down
// for the menu. The fractions of the mouse position are cut off, so 300.7 and 310.2 become 300 and
// 310.
TEST_F(ContextMenuTest, TheMenuOpensAtTheMouseWithTheWindowInFront) {
  desktop.key_down(vk::lmenu);
  show_custom_context_menu(captures, 300.7, 310.2, editor.frame);
  EXPECT_EQ(sent(), (Strings{"-A4", "-A5"}));
  EXPECT_FALSE(desktop.key_state(vk::menu) & platform::key_state_down);
  // The order matters: the menu is placed and made topmost before it is shown, and takes the focus
  // last, which puts it in front of the editor.
  EXPECT_EQ(app->actions(),
            (Strings{"context-menu.set_position(300, 310)", "context-menu.set_always_on_top(true)",
                     "context-menu.show", "context-menu.set_focus"}));
  EXPECT_EQ(desktop.foreground_window(), menu_window());
  EXPECT_EQ(app->events(), (std::vector<EmittedEvent>{
                               {"show-context-menu",
                                R"({"window_title":"Untitled - Notepad","window_class":"Notepad"})",
                                {}}}));
  // Window and point are kept for the captures, which run after the menu has taken the foreground
  // and could no longer ask for the front window.
  EXPECT_EQ(values.context_menu_source_window.load(), editor.frame);
  EXPECT_EQ(values.context_menu_source_position.load(), (platform::Point{300, 310}));
  const std::string hwnd = std::to_string(editor.frame.as_signed());
  EXPECT_EQ(log.out_lines(),
            (Strings{"[ContextMenu] show_custom_context_menu at (300, 310)",
                     "[ContextMenu] Released Alt key to prevent stuck modifier",
                     "[ContextMenu] Stored original mouse position: (300, 310)",
                     "[ContextMenu] Stored original hwnd: " + hwnd,
                     "[ContextMenu] Original window: 'Untitled - Notepad' (class: 'Notepad')",
                     "[ContextMenu] Context menu shown with focus"}));
}

// Near the work area's corner (1920 x 1040 on the simulated desktop) the
// 220 x 170 menu opens left of and above the click, which it still remembers.
TEST_F(ContextMenuTest, NearTheWorkAreasEdgeTheMenuStaysInside) {
  // From x 1700 the 220 wide menu ends exactly at 1920, and from y 830 the 170 high menu ends at
  // 1000, within the 1040 of the work area. The stored point stays 1900, 1000, because a later
  // capture clicks there and not at the menu's corner.
  show_custom_context_menu(captures, 1900, 1000, editor.frame);
  EXPECT_EQ(app->actions().front(), "context-menu.set_position(1700, 830)");
  EXPECT_EQ(values.context_menu_source_position.load(), (platform::Point{1900, 1000}));
}

// A null window handle is accepted: the event still goes out with both texts empty, and the stored
// window is null too.
TEST_F(ContextMenuTest, NoWindowInFrontSendsEmptyTexts) {
  show_custom_context_menu(captures, 5, 6, {});
  EXPECT_EQ(last_event(),
            (EmittedEvent{"show-context-menu", R"({"window_title":"","window_class":""})", {}}));
  EXPECT_FALSE(values.context_menu_source_window.load());
}

// Point and window are stored before the menu's window is looked up, so they survive the early
// return. No event is sent, since there is no menu to show.
TEST_F(ContextMenuTest, WithoutItsWindowTheMenuOnlyStoresWhereItWas) {
  app->remove_window("context-menu");
  show_custom_context_menu(captures, 40, 50, editor.frame);
  EXPECT_EQ(log.out_lines().back(), "[ContextMenu] ERROR: Could not get context-menu window!");
  EXPECT_TRUE(app->events().empty());
  EXPECT_EQ(values.context_menu_source_position.load(), (platform::Point{40, 50}));
  EXPECT_EQ(values.context_menu_source_window.load(), editor.frame);
}

// Failing window calls do not end the function, unlike a missing window: the event is sent and the
// closing log line is written all the same.
TEST_F(ContextMenuTest, WindowFailuresAreIgnoredAndThePageStillHears) {
  app->fail_window("context-menu", true);
  show_custom_context_menu(captures, 1, 2, editor.frame);
  EXPECT_EQ(last_event()->name, "show-context-menu");
  EXPECT_EQ(log.out_lines().back(), "[ContextMenu] Context menu shown with focus");
}

// Casting a double that is NaN or outside the range of int32 is undefined behaviour in C++, so
// these inputs need their own answers. Values in range are cut towards zero, so -3.5 gives -3 and
// not -4, and 1e12 is held at INT32_MAX.
TEST(MouseCoordinateTest, SaturatesAndTakesNotANumberAsZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in;
    std::int32_t out;
  } cases[] = {{12.9, 12},        {-3.5, -3},        {std::nan(""), 0}, {inf, INT32_MAX},
               {-inf, INT32_MIN}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(mouse_coordinate(c.in), c.out) << c.in;
}

TEST_F(ContextMenuTest, TheSelectionGoesToTheSnippetCreator) {
  const std::string selection(120, 'x');
  // "before " is 7 characters long, so the 120 letters take up 7 to 127. Plain letters need no
  // JSON escaping, which lets the expected event be joined from the string as it is.
  editor_holds(u"before " + std::u16string(120, u'x') + u" after", 7, 127);
  set_clipboard("old");
  show_custom_context_menu(captures, 300, 310, editor.frame);
  page_hides_menu();
  // Drops the events of opening the menu, so the later comparison sees those of the capture alone.
  // The sent keys are not cleared by this, which is why the Alt releases still lead the list
  // below.
  app->clear_records();
  const auto lines_before = log.out_lines().size();

  capture_selection_for_snippet(captures);
  EXPECT_EQ(desktop.foreground_window(), editor.frame);
  EXPECT_EQ(sent(), (Strings{"-A4", "-A5", "+11 +43 -43 -11"}));
  EXPECT_EQ(app->events(),
            (std::vector<EmittedEvent>{
                {"open-snippet-creator", R"({"content":")" + selection + "\"}", {}}}));
  // The log is not cleared either, so the lines written before the capture are skipped by their
  // count.
  const Strings all = log.out_lines();
  const Strings lines(all.begin() + static_cast<std::ptrdiff_t>(lines_before), all.end());
  EXPECT_EQ(lines,
            (Strings{"[ContextMenu] Restoring focus to original window...",
                     "[ContextMenu] restore_original_window_focus: hwnd_val = " +
                         std::to_string(editor.frame.as_signed()),
                     "[ContextMenu] SetForegroundWindow result: 1",
                     "[ContextMenu] Sending Ctrl+C...", "[ContextMenu] Ctrl+C sent successfully",
                     "[ContextMenu] Clipboard content length: 120",
                     "[ContextMenu] Event 'open-snippet-creator' emitted successfully"}));
  EXPECT_EQ(clock().slept(), milliseconds(400));
}

// Nothing selected: the old clipboard (perhaps a password) stays out of the editor.
TEST_F(ContextMenuTest, NothingCopiedSendsEmptyContent) {
  editor_holds(u"text", 2, 2);
  set_clipboard("hunter2");
  show_custom_context_menu(captures, 300, 310, editor.frame);
  page_hides_menu();
  capture_selection_for_snippet(captures);
  EXPECT_EQ(last_event(), (EmittedEvent{"open-snippet-creator", R"({"content":""})", {}}));
  // The last line reports the event, so the length of the copied text is in the line before it.
  EXPECT_EQ(log.out_lines().at(log.out_lines().size() - 2),
            "[ContextMenu] Clipboard content length: 0");

  // Without clearing, the checks below could be met by an event of the first capture.
  app->clear_records();
  editor_holds(u"", 0, 0);  // Ctrl+A selects nothing
  capture_page_for_template(captures);
  EXPECT_EQ(last_event(), (EmittedEvent{"open-template-creator", R"({"content":""})", {}}));

  open_snippet_creator(captures);
  EXPECT_EQ(last_event(), (EmittedEvent{"open-snippet-creator", R"({"content":""})", {}}));
  // After three captures that copied nothing, the user's own text is still on the clipboard.
  EXPECT_EQ(clipboard_text(), "hunter2");
}

// The menu was never shown, so no window is stored. The message is the third line, after the two
// that announce the restoring, and the capture goes on to send its event.
TEST_F(ContextMenuTest, ACaptureWithoutAStoredWindowSaysSo) {
  capture_selection_for_snippet(captures);
  EXPECT_EQ(log.out_lines().at(2), "[ContextMenu] No original window handle stored!");
  EXPECT_EQ(last_event()->name, "open-snippet-creator");
}

TEST_F(ContextMenuTest, AnUnreadableClipboardStopsTheCaptures) {
  editor_holds(u"some text", 0, 4);
  show_custom_context_menu(captures, 300, 310, editor.frame);
  page_hides_menu();
  app->clear_records();
  // Taking the clipboard away after the menu is shown leaves reading it as the step that fails. No
  // event goes out then, whereas an empty copy does send one with empty content.
  app->set_clipboard(nullptr);
  capture_selection_for_snippet(captures);
  EXPECT_EQ(log.out_lines().back(),
            "[ContextMenu] Failed to read clipboard: Clipboard is not available");
  capture_page_for_template(captures);
  EXPECT_EQ(log.out_lines().back(),
            "[ContextMenu] Failed to read clipboard: Clipboard is not available");
  open_snippet_creator(captures);
  EXPECT_TRUE(app->events().empty());
}

TEST_F(ContextMenuTest, AShortCtrlCIsLogged) {
  editor_holds(u"some text", 0, 4);
  show_custom_context_menu(captures, 300, 310, editor.frame);
  page_hides_menu();
  // Set only after the menu was shown, because opening it sends the Alt releases, which would use
  // up a limit meant for the next send.
  desktop.limit_next_send_input(2);
  capture_selection_for_snippet(captures);
  const Strings lines = log.out_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "[ContextMenu] Failed to send Ctrl+C: SendInput only sent 2 of 4 events"),
            lines.end());
}

TEST_F(ContextMenuTest, ThePageIsClickedSelectedAndCopiedForTheTemplateCreator) {
  editor_holds(u"line one\r\nline two", 0, 0);
  show_custom_context_menu(captures, 300, 310, editor.frame);
  page_hides_menu();
  // Moves the mouse away from the click, so that finding it at 300, 310 afterwards proves the
  // capture went back to the stored point.
  desktop.move_mouse({900, 900});
  capture_page_for_template(captures);
  EXPECT_EQ(desktop.cursor_pos(), (platform::Point{300, 310}));
  // The click has to come before Ctrl+A, so that the text area has the focus when everything is
  // selected. Ctrl+A goes out as four separate sends, Ctrl+C as one send of four events.
  EXPECT_EQ(sent(), (Strings{"-A4", "-A5", "mouse 2", "mouse 4", "+A2", "+41", "-41", "-A2",
                             "+11 +43 -43 -11"}));
  EXPECT_EQ(last_event(),
            (EmittedEvent{"open-template-creator", R"({"content":"line one\r\nline two"})", {}}));
  // The text is 8 + 2 + 8 = 18 characters long, with the line break counted as two.
  const Strings lines = log.out_lines();
  for (const char* line :
       {"[ContextMenu] Clicking at original position to focus text area...",
        "[ContextMenu] Clicking at original position using Windows API: (300, "
        "310)",
        "[ContextMenu] SetCursorPos result: success", "[ContextMenu] Click simulation complete",
        "[ContextMenu] Sending Ctrl+A (select all)...",
        "[ContextMenu] Clipboard content length: 18"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  EXPECT_EQ(clock().slept(), milliseconds(200 + 50 + 10 + 150 + 10 + 100 + 200));
}

// With neither window nor point stored, the list of sent input begins at Ctrl+A, and the text
// still reaches the template creator.
TEST_F(ContextMenuTest, WithoutAStoredPointThePageIsNotClicked) {
  editor_holds(u"all of it", 0, 0);
  capture_page_for_template(captures);
  EXPECT_EQ(sent(), (Strings{"+A2", "+41", "-41", "-A2", "+11 +43 -43 -11"}));
  const Strings lines = log.out_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "[ContextMenu] No original position stored, skipping click"),
            lines.end());
  EXPECT_EQ(last_event(),
            (EmittedEvent{"open-template-creator", R"({"content":"all of it"})", {}}));
}

TEST_F(ContextMenuTest, TheSnippetCreatorCopiesTheSelectionSilently) {
  editor_holds(u"pick this", 5, 9);
  // Alt and Shift still held from a shortcut would turn Ctrl+C into another key combination, so
  // they are released before the copy.
  desktop.key_down(vk::lmenu);
  desktop.key_down(vk::lshift);
  open_snippet_creator(captures);
  EXPECT_EQ(sent(), (Strings{"-A4", "-A0", "-A2", "+A2", "+43", "-43", "-A2"}));
  EXPECT_EQ(last_event(), (EmittedEvent{"open-snippet-creator", R"({"content":"this"})", {}}));
  // This path writes no log lines, unlike the two captures from the menu.
  EXPECT_TRUE(log.out_lines().empty());
  EXPECT_EQ(clock().slept(), milliseconds(200));
}

}  // namespace
}  // namespace quillet::keyboard
