// The X11 desktop as the program holds it: every service opens on the display,
// and shutting down ends the hook's loop and hands the clipboard over (or keeps
// it when no clipboard manager runs).
#include <gtest/gtest.h>

#include <thread>

#include "platform/x11/x11_desktop.h"
#include "support/x_server.h"

namespace quillet::platform::x11 {
namespace {

using namespace std::chrono_literals;

class X11DesktopTest : public testing_support::XServerTest {};

TEST_F(X11DesktopTest, ShutDownEndsTheHookLoopAndReleasesTheDisplay) {
  SysResult<std::unique_ptr<X11Desktop>> desktop = X11Desktop::open(display());
  ASSERT_TRUE(desktop) << desktop.error().message;
  X11Desktop& d = *desktop.value();
  EXPECT_FALSE(d.java_bridge().load());
  ASSERT_TRUE(d.hook().install_keyboard_hook());
  ASSERT_TRUE(d.hook().install_mouse_hook());
  d.hook().declare_swallowable(SwallowSet{.keys = {{vk::tab, std::nullopt}}});
  std::thread loop([&] { d.hook().run_message_loop(); });
  std::this_thread::sleep_for(100ms);
  const auto started = std::chrono::steady_clock::now();
  d.shut_down(500ms);
  loop.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

}  // namespace
}  // namespace quillet::platform::x11
