// The hook's private state: modifier keys, the last key for the repeat
// filter, and the last mouse position.
//
// One instance lives as long as the hook thread, behind the hook-state lock;
// only the hook thread touches it. Absent times are real optional values.
#pragma once

#include <cstdint>
#include <optional>

#include "core/clock.h"
#include "platform/keys.h"

namespace quillet::keyboard {

struct HookState {
  // The last non-modifier key press that passed the repeat filter, and when
  // (also by the event's own stamp, where the hook gives one).
  std::optional<platform::VirtualKey> last_key;
  std::optional<core::MonotonicTime> last_key_time;
  std::optional<std::uint32_t> last_key_stamp;
  // That key has been released since: its next press is typed again, never an
  // auto-repeat (which brings presses without releases).
  bool last_key_released = false;
  // When Ctrl, Alt or Meta was last pressed; absent while none of them is down.
  std::optional<core::MonotonicTime> modifiers_since;
  // The last mouse position a mouse move reported, in screen pixels.
  double mouse_x = 0;
  double mouse_y = 0;
  bool ctrl_pressed = false;   // left or right Ctrl
  bool alt_pressed = false;    // left Alt or right Alt (AltGr)
  bool shift_pressed = false;  // left or right Shift
  bool meta_pressed = false;   // the left Windows key only
};

}  // namespace quillet::keyboard
