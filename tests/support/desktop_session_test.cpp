// The desktop session is a desktop: its window manager holds its keyboard
// shortcuts, so that a grab of every key is refused, as on a user's desktop; a
// bare X server refuses nothing.
#include "support/desktop_session.h"

#include <gtest/gtest.h>

namespace quillet::testing_support {
namespace {

TEST(DesktopSessionTest, TheWindowManagerHoldsItsShortcutsAndABareServerNone) {
  for (const bool manager : {true, false}) {
    SCOPED_TRACE(manager ? "desktop" : "bare server");
    const DesktopOptions options{.window_manager = manager};
    if (const std::string missing = DesktopSession::missing_programs(options); !missing.empty()) {
      GTEST_SKIP() << "not installed: " << missing << " (scripts/setup installs them)";
    }
    std::string error;
    const std::unique_ptr<DesktopSession> session = DesktopSession::start(error, options);
    ASSERT_TRUE(session) << error;
    const std::string& display = session->display();
    EXPECT_EQ(key_grab_refused(display, key_symbol::tab, modifier_mask::alt), manager);
    EXPECT_EQ(key_grab_refused(display, key_symbol::any, modifier_mask::any), manager);
    EXPECT_FALSE(key_grab_refused(display, key_symbol::tab, modifier_mask::none));
  }
}

}  // namespace
}  // namespace quillet::testing_support
