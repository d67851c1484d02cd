// What an X display shows, read from a connection of the test's own: how much
// is drawn in a part of a window, and the pop-up windows (menus) on it. Kept
// apart from the tests' other headers: Xlib's macros clash with them.
#pragma once

#include <memory>
#include <string>

namespace quillet::testing_support {

class ShownScreen {
 public:
  // Nothing when the display cannot be opened.
  static std::unique_ptr<ShownScreen> open(const std::string& display);
  ~ShownScreen();
  ShownScreen(const ShownScreen&) = delete;
  ShownScreen& operator=(const ShownScreen&) = delete;

  // The pixels of the window's rectangle that differ from its most common
  // colour (text, badges and lines drawn on a page's background); -1 when it
  // cannot be read.
  int ink(unsigned long window, int left, int top, int right, int bottom);
  // The windows on the screen that no window manager manages: menus and the
  // like; -1 when they cannot be listed.
  int shown_popups();

 private:
  struct Connection;
  explicit ShownScreen(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace quillet::testing_support
