/*
 * Checks the small window helpers against a simulated desktop and app. Title and class name come
 * back as UTF-8, cut to a fixed length, and holds() turns a query result into a plain bool.
 */
#include "keyboard/shared/window_queries.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/sim_desktop.h"
#include "shell/sim/recording_app.h"

namespace quillet::keyboard {
namespace {

TEST(WindowQueries, TitleAndClassAreReadIntoFixedBuffers) {
  platform::sim::SimDesktop desktop;
  const auto editor = desktop.open_editor(std::u16string(600, u'T'));
  // The 600 units are cut to one less than the buffer size, which leaves room for the terminating
  // zero.
  EXPECT_EQ(window_title(desktop, editor.frame), std::string(kWindowTitleUnits - 1, 'T'));
  EXPECT_EQ(window_class_name(desktop, editor.frame), "Notepad");

  const auto child = desktop.add_child(editor.frame, std::u16string(300, u'c'));
  EXPECT_EQ(window_class_name(desktop, child), std::string(kWindowClassUnits - 1, 'c'));
  // A lone high surrogate is not valid UTF-16 and becomes the replacement character U+FFFD instead
  // of spoiling the whole name.
  const auto odd = desktop.add_child(editor.frame, u"Edit\xD800");
  EXPECT_EQ(window_class_name(desktop, odd), "Edit\uFFFD");

  // A null handle gives an empty string, not an error.
  EXPECT_EQ(window_title(desktop, platform::WindowHandle{}), "");
  EXPECT_EQ(window_class_name(desktop, platform::WindowHandle{}), "");
}

TEST(WindowQueries, AFailedYesNoQueryCountsAsNo) {
  shell::sim::RecordingApp app;
  app.add_window("main", shell::sim::WindowState{.visible = true, .focused = true});
  const auto main = app.window("main");
  EXPECT_TRUE(holds(main->is_visible()));
  EXPECT_TRUE(holds(main->is_focused()));
  // The window is still visible and focused; only the queries fail now, and that must read as no.
  app.fail_window("main", true);
  EXPECT_FALSE(holds(main->is_visible()));
  EXPECT_FALSE(holds(main->is_focused()));
  // Queries work again, so the last check sees a real answer of no.
  app.fail_window("main", false);
  ASSERT_TRUE(main->hide().ok());
  EXPECT_FALSE(holds(main->is_visible()));
}

}  // namespace
}  // namespace quillet::keyboard
