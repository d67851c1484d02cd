// Events of one window as its handlers see them. A handler of a close request
// may keep the window open.
#pragma once

#include <functional>

namespace quillet::shell {

enum class WindowEventKind { close_requested, focused, unfocused, moved, resized };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::close_requested;
  // Close requests only: set by a handler to keep the window open.
  bool prevent_close = false;
};

using WindowEventHandler = std::function<void(WindowEvent&)>;

}  // namespace quillet::shell
