// Synthesized input (SendInput records for keys and the mouse), the cursor
// position, key state (Caps Lock) and the active layout's key for a character.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/system_error.h"

namespace quillet::platform {

// One keyboard record of SendInput (KEYBDINPUT).
struct KeyboardInput {
  VirtualKey vk = 0;
  std::uint16_t scan = 0;  // the UTF-16 unit with keyeventf::unicode
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uintptr_t extra_info = 0;
  friend bool operator==(const KeyboardInput&, const KeyboardInput&) = default;
};

// One mouse record of SendInput (MOUSEINPUT); without mouseeventf::move the
// action happens at the cursor.
struct MouseInput {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::uint32_t mouse_data = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uintptr_t extra_info = 0;
  friend bool operator==(const MouseInput&, const MouseInput&) = default;
};

using Input = std::variant<KeyboardInput, MouseInput>;

// Key down / key up records with scan code, time and extra information 0.
constexpr KeyboardInput key_down(VirtualKey key) {
  return KeyboardInput{.vk = key};
}
constexpr KeyboardInput key_up(VirtualKey key) {
  return KeyboardInput{.vk = key, .flags = keyeventf::keyup};
}

// VkKeyScanW's answer: the key and the Shift/Ctrl/Alt it needs.
struct KeyScan {
  VirtualKey key = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

class InputSynth {
 public:
  virtual ~InputSynth() = default;

  // Inserts the records into the input stream in order; returns how many were
  // inserted (fewer than given when the stream refused some).
  virtual std::uint32_t send_input(std::span<const Input> inputs) = 0;
  // SetCursorPos.
  virtual SysStatus set_cursor_pos(Point point) = 0;
  // GetCursorPos.
  virtual std::optional<Point> cursor_pos() = 0;
  // GetKeyState: key_state_down and key_state_toggled bits.
  virtual std::uint16_t key_state(VirtualKey key) = 0;
  // Whether any of the keys is down (key_state of each; a backend may read
  // the whole keyboard once for all of them).
  virtual bool any_key_down(std::span<const VirtualKey> keys) {
    for (const VirtualKey key : keys) {
      if ((key_state(key) & key_state_down) != 0) return true;
    }
    return false;
  }
  // VkKeyScanW in the foreground layout; nothing when no key types the character.
  virtual std::optional<KeyScan> key_for_char(char16_t ch) = 0;
};

}  // namespace quillet::platform
