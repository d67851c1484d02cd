// The caret of the GTK test client as the real program finds it through the
// accessibility bus when it shows the suggestion popup: inside the client's
// window, right of its left edge by the typed text, below the first line; at
// the start of that line too, also in a window without a frame or title bar
// (no window manager), where that caret lies a few pixels from the window's
// corner. (The popup it shows there asks the matches of the word being typed.)
// The program runs with QUILLET_LOG=debug, whose lines name each caret it found.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/x11/x11_windows.h"
#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;

struct Found {
  int x = 0;
  int y = 0;
};

class X11CaretTest : public X11ManagedTest<> {
 protected:
  // The point of the next caret the program found through AT-SPI.
  std::optional<Found> next_caret() {
    const std::optional<std::string> line =
        quillet_.wait_for_line("Found via TextPattern2 GetCaretRange", 10s);
    if (!line) return std::nullopt;
    Found found;
    if (std::sscanf(line->c_str() + line->rfind('('), "(%d, %d)", &found.x, &found.y) != 2) {
      return std::nullopt;
    }
    return found;
  }

  // Types `text` and the caret the program finds after its last character. A
  // busy accessibility bus may time a query out: the last character is then
  // erased and typed again, which asks again.
  std::optional<Found> caret_after(const std::string& text) {
    type(text);
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (std::optional<Found> found = next_caret()) return found;
      xdotool({"key", "--delay", "60", "BackSpace"});
      type(text.substr(text.size() - 1));
    }
    return std::nullopt;
  }
};

TEST_P(X11CaretTest, TheProgramFindsTheCaretOfAGtkClientThroughAtspi) {
  if (!program_exists("dbus-daemon")) GTEST_SKIP() << "dbus is not installed";
  std::string error;
  ASSERT_TRUE(SessionBus::shared(error)) << error;
  quillet_.add_snippet("btw", "by the way");
  quillet_.set_environment("QUILLET_LOG", "debug");
  start();
  const auto windows = platform::x11::X11Windows::open(display()).value();
  const std::optional<platform::Rect> window = windows->window_rect({client_->window()});
  ASSERT_TRUE(window);

  // At the start of the first line, close to the window's corner.
  const std::optional<Found> first = caret_after("b");
  ASSERT_TRUE(first) << quillet_.output(0ms);
  EXPECT_GE(first->x, window->left);
  EXPECT_LT(first->x, window->left + 20);
  EXPECT_GT(first->y, window->top);
  EXPECT_LT(first->y, window->top + 60);
  // Below the end of "b hello b".
  const std::optional<Found> caret = caret_after(" hello b");
  ASSERT_TRUE(caret) << quillet_.output(0ms);
  EXPECT_GT(caret->x, window->left + 20);
  EXPECT_LT(caret->x, window->left + 120);
  EXPECT_EQ(caret->y, first->y);
}

INSTANTIATE_TEST_SUITE_P(Desktops, X11CaretTest,
                         ::testing::Values(WindowManager::xfwm4, WindowManager::none),
                         manager_case_name);

}  // namespace
}  // namespace quillet::testing_support
