// The global low-level input hook: one callback per keyboard and mouse event, on
// the thread that installed the hooks, answering whether the event goes on to the
// applications or is swallowed. Synthesized input comes through it like the user's.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/keys.h"
#include "platform/system_error.h"

namespace quillet::platform {

enum class HookEventKind {
  key_press,
  key_release,
  button_press,
  button_release,
  mouse_move,
  wheel
};

enum class MouseButton { left, right, middle, other };

struct HookEvent {
  HookEventKind kind = HookEventKind::key_press;
  // Key events: the key's virtual-key code.
  VirtualKey key = 0;
  // Key presses: what the key types in the foreground window's layout with the
  // current keyboard state (absent or empty when it types nothing).
  std::optional<std::string> text{};
  // Button events.
  MouseButton button = MouseButton::left;
  // Mouse moves: screen position in pixels.
  double x = 0;
  double y = 0;
  // Wheel events.
  std::int64_t wheel_dx = 0;
  std::int64_t wheel_dy = 0;
  std::chrono::system_clock::time_point time{};
};

// Returns the event to pass it on, or nothing to swallow it.
using HookCallback = std::function<std::optional<HookEvent>(const HookEvent&)>;

class InputHook {
 public:
  virtual ~InputHook() = default;

  // Installs the callback that both hooks call; replaces any earlier one.
  virtual void set_callback(HookCallback callback) = 0;
  // Installs the global low-level keyboard hook (WH_KEYBOARD_LL) for this thread.
  virtual SysStatus install_keyboard_hook() = 0;
  // Installs the global low-level mouse hook (WH_MOUSE_LL) for this thread.
  virtual SysStatus install_mouse_hook() = 0;
  // Waits for one message in this thread's queue; the hooks' events are delivered
  // to the callback on this thread meanwhile. Returns when a message arrives.
  virtual void wait_message() = 0;
};

}  // namespace quillet::platform
