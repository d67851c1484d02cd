// Watches an X display's windows from a connection of its own, for measurements
// of what a user sees: a window found by its name, whether it is on screen, the
// drawing into it (XDamage, with the server's time stamps), a digest of its
// picture, the colour of one of its pixels and the colour the screen shows in
// it. Use it from one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quillet::testing_support {

class WindowWatch {
 public:
  // Nothing (with the reason in `error`) when the display or XDamage is missing.
  static std::unique_ptr<WindowWatch> open(const std::string& display, std::string& error);
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // The client window named `name` of the class `class_name` (WM_CLASS), mapped
  // or not, looked for among the root's children and, under a reparenting
  // window manager, theirs; 0 when none.
  unsigned long find(const std::string& name, const std::string& class_name);
  bool viewable(unsigned long window);
  // Whether a window manager runs (it names its check window on the root).
  bool window_manager_running();

  // Follows the drawing into `window` from now on (one window at a time).
  void follow_drawing(unsigned long window);
  // Waits at most `limit` for drawing into the followed window; then the
  // server time (ms) of the latest drawing reported, nothing when none came.
  std::optional<std::uint32_t> next_drawing(std::chrono::milliseconds limit);
  // A digest of the window's picture; nothing when it cannot be read.
  std::optional<std::uint64_t> picture(unsigned long window);
  // The colour (0xRRGGBB) of one pixel of the window, at a place relative to
  // its top-left corner; nothing when it cannot be read.
  std::optional<std::uint32_t> pixel(unsigned long window, int x, int y);
  // What the screen shows at a point of the window (from its top-left
  // corner), as 0xRRGGBB: the window's own picture where nothing covers it
  // and it is opaque, blended by a compositing manager where it composites;
  // nothing when the window is not on the screen.
  std::optional<std::uint32_t> shown_colour(unsigned long window, int x, int y);

  // Asks the window to close, as a frame's close button would (WM_DELETE_WINDOW).
  void request_close(unsigned long window);

 private:
  struct Connection;
  explicit WindowWatch(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace quillet::testing_support
