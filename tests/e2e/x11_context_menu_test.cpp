// The Alt+right-click menu of the real program, opened again and again over a
// GTK client: each time it shows, one Escape closes it. (A key that its page
// left unhandled came back to the window after the Escape had hidden it; the
// web view then passed over the first key of the next showing, and the menu
// took two Escapes from the second time on.)
#include <gtest/gtest.h>

#include "quillet_user.h"
#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;

class X11ContextMenuTest : public X11QuilletTest {};

TEST_F(X11ContextMenuTest, OneEscapeClosesTheMenuEachTimeItShows) {
  start();
  if (HasFatalFailure()) return;
  const QuilletUser user(session());
  for (int opening = 1; opening <= 3; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    activate_client();
    xdotool({"mousemove", "--window", std::to_string(client_->window()), "150", "150", "keydown",
             "alt", "click", "3", "keyup", "alt"});
    ASSERT_TRUE(user.wait_for_window("Context Menu", true, 30s)) << "no context menu";
    // Escape once the menu has the keyboard, as a user who sees it.
    ASSERT_TRUE(user.wait_for_activation(user.shown_window("Context Menu"), 30s));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(user.wait_for_window("Context Menu", false, 30s))
        << "one Escape did not close the menu";
  }
}

}  // namespace
}  // namespace quillet::testing_support
