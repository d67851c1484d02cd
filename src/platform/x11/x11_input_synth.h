// Synthesized input on an X display through XTest. A virtual key becomes the key
// symbol it stands for and then the key of the current layout that gives that
// symbol, with the modifiers its level needs held around the press. A
// KEYEVENTF_UNICODE character is typed on the layout's own key for it where
// the modifiers down now let that key give it, else on a spare key (one the
// layout leaves without symbols) that is given the character's symbol for the
// press; spare keys are reused least recently used first and given back when
// this object ends. The modifiers down are the server's, with those of our own
// keys still on their way as those keys leave them. Mouse records move the
// pointer and press buttons and wheel steps. The key state (GetKeyState) and
// VkKeyScanW come from the server's XKB state. Every key and button event sent
// is noted in `InjectedInput` for the input hook; a Caps Lock press waits
// there while the hook puts back a lock that the user's own Caps Lock changed.
#pragma once

#include <memory>
#include <string>

#include "platform/input_synth.h"

namespace quillet::platform::x11 {

class InjectedInput;

class X11InputSynth final : public InputSynth {
 public:
  // Connects to the display ("" for DISPLAY); fails without XTest or XKB.
  // `injected` is shared with the display's input hook (none: kept to itself).
  static SysResult<std::unique_ptr<X11InputSynth>> open(
      const std::string& display_name, std::shared_ptr<InjectedInput> injected = nullptr);
  ~X11InputSynth() override;

  std::uint32_t send_input(std::span<const Input> inputs) override;
  SysStatus set_cursor_pos(Point point) override;
  std::optional<Point> cursor_pos() override;
  std::uint16_t key_state(VirtualKey key) override;
  // One query of the server's keyboard for all the keys.
  bool any_key_down(std::span<const VirtualKey> keys) override;
  std::optional<KeyScan> key_for_char(char16_t ch) override;

 private:
  struct State;
  explicit X11InputSynth(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quillet::platform::x11
