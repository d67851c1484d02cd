// The desktop session is a desktop: its window manager holds its keyboard
// shortcuts, so that a grab of every key is refused (mutter's grabs, made
// through the X input extension, refuse only grabs made so), as on a user's
// desktop; a bare X server refuses nothing. The shortcut with Alt that each
// holds is Alt+Tab, i3's Alt+Return.
#include "support/desktop_session.h"

#include <gtest/gtest.h>

namespace quillet::testing_support {
namespace {

class DesktopSessionTest : public ::testing::TestWithParam<WindowManager> {};

TEST_P(DesktopSessionTest, TheWindowManagerHoldsItsShortcutsAndABareServerNone) {
  const WindowManager manager = GetParam();
  const DesktopOptions options{.manager = manager};
  if (const std::string missing = DesktopSession::missing_programs(options); !missing.empty()) {
    GTEST_SKIP() << "not installed: " << missing << " (scripts/setup installs them)";
  }
  std::string error;
  const std::unique_ptr<DesktopSession> session = DesktopSession::start(error, options);
  ASSERT_TRUE(session) << error;
  const std::string& display = session->display();
  const bool core = manager == WindowManager::xfwm4 || manager == WindowManager::openbox ||
                    manager == WindowManager::i3;
  const bool extension = manager == WindowManager::mutter;
  const std::uint32_t held =
      manager == WindowManager::i3 ? key_symbol::return_key : key_symbol::tab;
  EXPECT_EQ(key_grab_refused(display, held, modifier_mask::alt), core);
  EXPECT_EQ(key_grab_refused(display, key_symbol::any, modifier_mask::any), core);
  EXPECT_EQ(input_extension_grab_refused(display, held, modifier_mask::alt), extension);
  EXPECT_FALSE(key_grab_refused(display, held, modifier_mask::none));
  EXPECT_FALSE(input_extension_grab_refused(display, held, modifier_mask::none));
}

INSTANTIATE_TEST_SUITE_P(Managers, DesktopSessionTest,
                         ::testing::Values(WindowManager::none, WindowManager::xfwm4,
                                           WindowManager::openbox, WindowManager::mutter,
                                           WindowManager::i3),
                         [](const auto& info) { return std::string(manager_name(info.param)); });

}  // namespace
}  // namespace quillet::testing_support
