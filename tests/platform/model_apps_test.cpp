// The model applications: an edit control answering the edit messages, and a
// keys-only form handled through keys alone.
#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.h"
#include "platform/utf16.h"

namespace quillet::platform::sim {
namespace {

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() : editor(desktop.open_editor()) {}

  SimDesktop desktop;
  EditorWindow editor;
};

TEST_F(EditorTest, EditMessagesReadAndSetTheSelectionInUtf16Units) {
  desktop.type("one");
  desktop.tap(vk::return_key);
  desktop.type("two");
  EXPECT_EQ(desktop.text_of(editor.edit), "one\r\ntwo");
  EXPECT_EQ(desktop.em_getsel(editor.edit), (EditSelection{8, 8}));
  EXPECT_EQ(desktop.wm_gettextlength(editor.edit), 8u);
  EXPECT_EQ(desktop.wm_gettext(editor.edit, 9), u"one\r\ntwo");
  EXPECT_EQ(desktop.wm_gettext(editor.edit, 4), u"one");  // the buffer keeps a zero unit

  desktop.em_setsel(editor.edit, 5, 8);
  EXPECT_EQ(desktop.em_getsel(editor.edit), (EditSelection{5, 8}));
  desktop.wm_copy(editor.edit);
  EXPECT_EQ(desktop.sim_clipboard().unicode_text(), "two");
  desktop.em_setsel(editor.edit, 0, 5);
  desktop.wm_cut(editor.edit);
  EXPECT_EQ(desktop.text_of(editor.edit), "two");
  EXPECT_EQ(desktop.sim_clipboard().unicode_text(), "one\r\n");

  desktop.em_setsel(editor.edit, 0, -1);  // all
  EXPECT_EQ(desktop.em_getsel(editor.edit), (EditSelection{0, 3}));
  desktop.em_setsel(editor.edit, -1, 0);  // no selection, caret stays
  EXPECT_EQ(desktop.em_getsel(editor.edit), (EditSelection{3, 3}));
  desktop.em_setsel(editor.edit, 1, 99);  // clamped to the text
  EXPECT_EQ(desktop.em_getsel(editor.edit), (EditSelection{1, 3}));
}

TEST_F(EditorTest, CharactersOutsideTheBasicPlaneCountTwoUnits) {
  const std::u16string text = utf8_to_utf16("😀x");
  std::vector<Input> records;
  for (char16_t unit : text) {
    records.push_back(KeyboardInput{.scan = unit, .flags = keyeventf::unicode});
  }
  desktop.send_input(records);
  EXPECT_EQ(desktop.em_getsel(editor.edit), (EditSelection{3, 3}));
  desktop.tap(vk::left);
  desktop.tap(vk::back);  // removes the whole emoji
  EXPECT_EQ(desktop.text_of(editor.edit), "x");
}

TEST_F(EditorTest, OnlyTheEditControlAnswersEditMessages) {
  desktop.type("abc");
  const FormWindow form = desktop.open_form();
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
  const auto thread = desktop.window_thread(desktop.foreground_window());
  ASSERT_TRUE(thread);
  const auto info = desktop.gui_thread_info(thread->thread_id);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->focus, editor.edit);
  EXPECT_EQ(info->caret_window, editor.edit);
  EXPECT_EQ(info->caret_rect, (Rect{8, 16, 9, 32}));
  // The frame is at (100, 100) with its client area 8 right and 31 down.
  EXPECT_EQ(desktop.client_to_screen(info->caret_window, {8, 32}), (Point{116, 163}));
}

TEST(FormAppTest, KeysOnlyApplicationHandlesEditingKeysTabAndEnter) {
  SimDesktop desktop;
  const FormWindow form = desktop.open_form();
  desktop.type("hello world");
  desktop.tap(vk::home);
  desktop.chord({vk::lshift}, vk::end);
  desktop.chord({vk::lcontrol}, vk::letter('C'));
  EXPECT_EQ(desktop.sim_clipboard().unicode_text(), "hello world");
  desktop.tap(vk::end);
  desktop.chord({vk::lshift}, vk::left);
  desktop.chord({vk::lshift}, vk::left);
  desktop.tap(vk::delete_key);
  EXPECT_EQ(desktop.text_of(form.frame), "hello wor");

  desktop.tap(vk::tab);
  EXPECT_EQ(form.app->focused_index(), 1u);
  desktop.chord({vk::lcontrol}, vk::letter('V'));
  desktop.type("!");
  desktop.chord({vk::lcontrol}, vk::letter('A'));
  desktop.chord({vk::lcontrol}, vk::letter('X'));
  desktop.type("secret");
  desktop.tap(vk::return_key);
  desktop.chord({vk::lshift}, vk::tab);
  EXPECT_EQ(form.app->focused_index(), 0u);

  ASSERT_EQ(form.app->submissions().size(), 1u);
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
  EXPECT_EQ(desktop.sim_clipboard().unicode_text(), std::nullopt);
}

}  // namespace
}  // namespace quillet::platform::sim
