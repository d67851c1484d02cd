// The model applications: an edit control answering the edit messages, and a
// keys-only form handled through keys alone.
#include <gtest/gtest.h>

#include <chrono>

#include "core/clock.h"
#include "platform/clipboard_text.h"
#include "platform/sim/sim_desktop.h"
#include "platform/utf16.h"

namespace quillet::platform::sim {
namespace {

// Gives each test its own desktop with one editor open on it, so no text, caret or clipboard
// carries over between tests.
class EditorTest : public ::testing::Test {
 protected:
  EditorTest() : editor(desktop.open_editor()) {}

  // The desktop has to stay declared before the editor: members are built in declaration order,
  // and the constructor calls open_editor() on it.
  SimDesktop desktop;
  EditorWindow editor;
};

TEST_F(EditorTest, EditMessagesReadAndSetTheSelectionInUtf16Units) {
  desktop.type("one");
  desktop.tap(vk::return_key);
  desktop.type("two");
  EXPECT_EQ(desktop.text_of(editor.edit), "one\r\ntwo");
  // A line break counts as two units, CR and LF, so the caret after both words is at 3 + 2 + 3 =
  // 8.
  EXPECT_EQ(desktop.em_getsel(editor.edit), (EditSelection{8, 8}));
  EXPECT_EQ(desktop.wm_gettextlength(editor.edit), 8u);
  // The size includes the closing zero unit, so 9 is the smallest buffer that returns all 8 units.
  EXPECT_EQ(desktop.wm_gettext(editor.edit, 9), u"one\r\ntwo");
  EXPECT_EQ(desktop.wm_gettext(editor.edit, 4), u"one");  // the buffer keeps a zero unit

  // Offset 5 is the first unit after the line break: "one" takes 0 to 2 and CR LF takes 3 and 4.
  desktop.em_setsel(editor.edit, 5, 8);
  EXPECT_EQ(desktop.em_getsel(editor.edit), (EditSelection{5, 8}));
  desktop.wm_copy(editor.edit);
  EXPECT_EQ(desktop.sim_clipboard().unicode_text(), "two");
  desktop.em_setsel(editor.edit, 0, 5);
  desktop.wm_cut(editor.edit);
  EXPECT_EQ(desktop.text_of(editor.edit), "two");
  EXPECT_EQ(desktop.sim_clipboard().unicode_text(), "one\r\n");

  desktop.em_setsel(editor.edit, 0, -1);  // all
  // The cut left "two", so an end of -1 becomes 3, the length of the text.
  EXPECT_EQ(desktop.em_getsel(editor.edit), (EditSelection{0, 3}));
  desktop.em_setsel(editor.edit, -1, 0);  // no selection, caret stays
  EXPECT_EQ(desktop.em_getsel(editor.edit), (EditSelection{3, 3}));
  desktop.em_setsel(editor.edit, 1, 99);  // clamped to the text
  EXPECT_EQ(desktop.em_getsel(editor.edit), (EditSelection{1, 3}));
}

TEST_F(EditorTest, CharactersOutsideTheBasicPlaneCountTwoUnits) {
  // The emoji is a surrogate pair in UTF-16, so the string has three units and the loop below
  // sends three records, with the emoji split over the first two.
  const std::u16string text = utf8_to_utf16("😀x");
  std::vector<Input> records;
  for (char16_t unit : text) {
    records.push_back(KeyboardInput{.scan = unit, .flags = keyeventf::unicode});
  }
  desktop.send_input(records);
  EXPECT_EQ(desktop.em_getsel(editor.edit), (EditSelection{3, 3}));
  // Moves from 3 to 2, over the "x" and to just behind the emoji. Backspace must then take both
  // surrogates, since removing one would leave half a character.
  desktop.tap(vk::left);
  desktop.tap(vk::back);  // removes the whole emoji
  EXPECT_EQ(desktop.text_of(editor.edit), "x");
}

TEST_F(EditorTest, OnlyTheEditControlAnswersEditMessages) {
  desktop.type("abc");
  const FormWindow form = desktop.open_form();
  // The editor's own frame is among the others: messages go to the control's handle and are not
  // passed down from the window that contains it.
  for (WindowHandle other : {editor.frame, form.frame, WindowHandle{0xDEAD}}) {
    EXPECT_EQ(desktop.em_getsel(other), (EditSelection{0, 0}));
    EXPECT_EQ(desktop.wm_gettextlength(other), 0u);
    EXPECT_EQ(desktop.wm_gettext(other, 100), u"");
    desktop.wm_cut(other);
  }
  EXPECT_EQ(desktop.text_of(editor.edit), "abc");
}

TEST_F(EditorTest, CaretIsReportedByTheGuiThreadAndConvertsToTheScreen) {
  desktop.type("ab");
  desktop.tap(vk::return_key);
  desktop.type("c");
  // Goes from the foreground window to its thread and from there to the caret, so the test does
  // not use the editor's handles until it compares the result.
  const auto thread = desktop.window_thread(desktop.foreground_window());
  ASSERT_TRUE(thread);
  const auto info = desktop.gui_thread_info(thread->thread_id);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->focus, editor.edit);
  EXPECT_EQ(info->caret_window, editor.edit);
  // The caret stands after "c", one 8-wide cell across and one 16-high line down, and is 1 wide.
  // Its bottom left corner, {8, 32}, is converted below: 100 + 8 + 8 = 116 and 100 + 31 + 32 =
  // 163.
  EXPECT_EQ(info->caret_rect, (Rect{8, 16, 9, 32}));
  // The frame is at (100, 100) with its client area 8 right and 31 down.
  EXPECT_EQ(desktop.client_to_screen(info->caret_window, {8, 32}), (Point{116, 163}));
}

TEST_F(EditorTest, UpAndDownKeepTheColumnCutToTheLine) {
  desktop.type("abcdef");
  desktop.tap(vk::return_key);
  desktop.type("xy");
  desktop.tap(vk::return_key);
  desktop.type("12345");
  desktop.tap(vk::up);  // column 5 on a line of 2
  // The caret was cut to column 2, the end of "xy", and typing moves it on to column 3.
  desktop.type("!");
  EXPECT_EQ(desktop.text_of(editor.edit), "abcdef\r\nxy!\r\n12345");
  desktop.tap(vk::up);  // column 3
  desktop.type("?");
  desktop.tap(vk::down);
  desktop.tap(vk::down);
  // After "?" the caret was in column 4, and "xy!" cut it to 3. The last line keeps 3 and does not
  // go back to 4, which would have given "1234#5".
  desktop.type("#");
  EXPECT_EQ(desktop.text_of(editor.edit), "abc?def\r\nxy!\r\n123#45");
  desktop.tap(vk::down);  // the last line keeps the caret
  desktop.type("$");
  desktop.tap(vk::up);
  desktop.tap(vk::up);
  desktop.tap(vk::up);  // the first line keeps the caret
  // The caret came up from column 5, was cut to 3 by "xy!" and stayed at 3 in the first line, so
  // "^" lands before the "?".
  desktop.type("^");
  EXPECT_EQ(desktop.text_of(editor.edit), "abc^?def\r\nxy!\r\n123#$45");
}

TEST_F(EditorTest, AClickPutsTheCaretUnderTheMouse) {
  desktop.type("hello");
  desktop.tap(vk::return_key);
  desktop.type("world");
  // Clicks are given in screen coordinates, so the control's client origin is converted first and
  // the cell offsets are added to it.
  const Point client = *desktop.client_to_screen(editor.edit, {0, 0});
  // Between 'h' and 'e' of the first line.
  desktop.click(MouseButton::left,
                {client.x + EditorApp::cell_width + 1, client.y + EditorApp::line_height / 2});
  // The click was one pixel past the first cell boundary, which puts the caret at column 1.
  desktop.type("_");
  // Beyond the end of the second line.
  desktop.click(MouseButton::left,
                {client.x + 40 * EditorApp::cell_width, client.y + EditorApp::line_height + 2});
  // Column 40 is far beyond the five letters, so the caret goes to the end of that line.
  desktop.type("!");
  EXPECT_EQ(desktop.text_of(editor.edit), "h_ello\r\nworld!");
}

TEST(SimDesktopTest, AnApplicationPastesWithItsOwnClipboardAccess) {
  SimDesktop desktop;
  const EditorWindow editor = desktop.open_editor();
  ASSERT_TRUE(ClipboardText(desktop.clipboard()).write_text("old").ok());
  // The program holds the clipboard open while Ctrl+V reaches the editor: the
  // editor, another process, cannot open it and pastes nothing.
  ASSERT_TRUE(desktop.clipboard().open().ok());
  desktop.chord({vk::lcontrol}, vk::letter('V'));
  ASSERT_TRUE(desktop.clipboard().close().ok());
  EXPECT_EQ(desktop.text_of(editor.edit), "");
  // The failed paste is dropped and not kept for later: one more chord gives "old" once, not
  // twice.
  desktop.chord({vk::lcontrol}, vk::letter('V'));
  EXPECT_EQ(desktop.text_of(editor.edit), "old");
}

TEST(SimDesktopTest, ALaggingApplicationHandlesItsKeysWhenTheVirtualClockGetsThere) {
  // Time moves when the test calls sleep, so the lag can be checked to the millisecond without
  // real waiting. The clock is declared before the desktop that is given it and so outlives it.
  core::VirtualClock clock(core::UtcTime{std::chrono::seconds{1'700'000'000}});
  SimDesktop desktop(clock);
  const EditorWindow editor = desktop.open_editor();
  ASSERT_TRUE(ClipboardText(desktop.clipboard()).write_text("first").ok());
  desktop.set_input_lag(editor.frame, std::chrono::milliseconds(30));
  desktop.chord({vk::lcontrol}, vk::letter('V'));
  // Replaces the clipboard text while the key still waits, so that the result tells which moment
  // the paste read from.
  ASSERT_TRUE(ClipboardText(desktop.clipboard()).write_text("second").ok());
  EXPECT_EQ(desktop.text_of(editor.edit), "");
  // One millisecond short of the 30 ms lag, so nothing may have happened yet.
  clock.sleep(std::chrono::milliseconds(29));
  EXPECT_EQ(desktop.text_of(editor.edit), "");
  clock.sleep(std::chrono::milliseconds(1));
  // The paste read the clipboard when it ran, not when the key came.
  EXPECT_EQ(desktop.text_of(editor.edit), "second");
}

TEST(SimDesktopTest, WindowsShowHideAndComeToTheFrontLate) {
  core::VirtualClock clock(core::UtcTime{std::chrono::seconds{1'700'000'000}});
  SimDesktop desktop(clock);
  const EditorWindow editor = desktop.open_editor();
  // The panel starts hidden, so opening it leaves the editor in front. The null pointer means that
  // no application handles its keys.
  const WindowHandle panel =
      desktop.open_window({.class_name = u"Panel", .visible = false}, nullptr);
  EXPECT_EQ(desktop.foreground_window(), editor.frame);
  EXPECT_FALSE(desktop.set_foreground_window(panel));  // hidden windows take no focus
  desktop.show_window(panel, true);
  EXPECT_EQ(desktop.foreground_window(), panel);
  desktop.type("lost");  // a window without an application drops its keys
  desktop.hide_window(panel);
  EXPECT_EQ(desktop.foreground_window(), editor.frame);
  desktop.type("ok");
  // Exactly "ok": the keys typed while the panel was in front must not turn up in the editor
  // later.
  EXPECT_EQ(desktop.text_of(editor.edit), "ok");

  const FormWindow form = desktop.open_form();
  // The newly opened form is in front until the 100 ms have passed, which the checks at 99 and 100
  // ms pin down.
  desktop.bring_to_front_after(editor.frame, std::chrono::milliseconds(100));
  clock.sleep(std::chrono::milliseconds(99));
  EXPECT_EQ(desktop.foreground_window(), form.frame);
  clock.sleep(std::chrono::milliseconds(1));
  EXPECT_EQ(desktop.foreground_window(), editor.frame);
}

TEST(SimDesktopTest, ANoActivateWindowTakesClicksWithoutTheFocus) {
  SimDesktop desktop;
  const EditorWindow editor = desktop.open_editor();
  const WindowHandle popup = desktop.open_window(
      {.class_name = u"Popup", .rect = {200, 200, 520, 500}, .topmost = true, .no_activate = true},
      nullptr, false);
  // The point lies inside the popup's rectangle, which spans 200 to 520 across and 200 to 500
  // down.
  desktop.click(MouseButton::left, {300, 300});
  EXPECT_EQ(desktop.foreground_window(), editor.frame);
  EXPECT_TRUE(desktop.is_visible(popup));
}

TEST(FormAppTest, KeysOnlyApplicationHandlesEditingKeysTabAndEnter) {
  SimDesktop desktop;
  const FormWindow form = desktop.open_form();
  desktop.type("hello world");
  desktop.tap(vk::home);
  // Shift+End from the start of the field selects the whole text for the copy.
  desktop.chord({vk::lshift}, vk::end);
  desktop.chord({vk::lcontrol}, vk::letter('C'));
  EXPECT_EQ(desktop.sim_clipboard().unicode_text(), "hello world");
  desktop.tap(vk::end);
  desktop.chord({vk::lshift}, vk::left);
  desktop.chord({vk::lshift}, vk::left);
  // End dropped the selection, and two Shift+Left selected "ld", which Delete removes.
  desktop.tap(vk::delete_key);
  EXPECT_EQ(desktop.text_of(form.frame), "hello wor");

  desktop.tap(vk::tab);
  EXPECT_EQ(form.app->focused_index(), 1u);
  // Pastes the "hello world" copied before the deletion. With "!" added it is cut again, which
  // empties the second field for "secret" and leaves "hello world!" on the clipboard.
  desktop.chord({vk::lcontrol}, vk::letter('V'));
  desktop.type("!");
  desktop.chord({vk::lcontrol}, vk::letter('A'));
  desktop.chord({vk::lcontrol}, vk::letter('X'));
  desktop.type("secret");
  desktop.tap(vk::return_key);
  desktop.chord({vk::lshift}, vk::tab);
  EXPECT_EQ(form.app->focused_index(), 0u);

  ASSERT_EQ(form.app->submissions().size(), 1u);
  // Enter submits the fields in tab order, with the text they hold at that moment.
  EXPECT_EQ(form.app->submissions()[0], (std::vector<std::u16string>{u"hello wor", u"secret"}));
  EXPECT_EQ(desktop.sim_clipboard().unicode_text(), "hello world!");
  // A keys-only application shows no system caret.
  const auto info = desktop.gui_thread_info(desktop.window_thread(form.frame)->thread_id);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->caret_window);
}

TEST(FormAppTest, CopyWhileTheClipboardIsHeldOpenChangesNothing) {
  SimDesktop desktop;
  const FormWindow form = desktop.open_form();
  desktop.type("abc");
  desktop.chord({vk::lcontrol}, vk::letter('A'));
  desktop.sim_clipboard().hold_open_by_other_program(true);
  desktop.chord({vk::lcontrol}, vk::letter('X'));
  desktop.sim_clipboard().hold_open_by_other_program(false);
  EXPECT_EQ(desktop.text_of(form.frame), "abc");  // a cut that cannot copy keeps the text
  // No value at all, as opposed to an empty text: the failed cut put nothing on the clipboard.
  EXPECT_EQ(desktop.sim_clipboard().unicode_text(), std::nullopt);
}

}  // namespace
}  // namespace quillet::platform::sim
