// The user's keys that the hook holds while our own input is on its way (see
// key_hold.h), in the order they came: presses with the modifier state they
// were made in, and the releases of held presses. Modifier keys are never held:
// they go on at once, and a held press is sent again later with the modifiers
// of its own state (the hook keeps it back again while it meets others).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/keys.h"
#include "platform/x11/keymap.h"

struct _XDisplay;

namespace quillet::platform::x11 {

class InjectedInput;

struct HeldKey {
  KeyCode32 keycode = 0;
  ModifierState state = 0;
  bool press = true;
  // The server's time of the event.
  std::uint32_t time = 0;
  std::chrono::steady_clock::time_point held_at{};
};

// Whether a key of this virtual key is a modifier (Shift, Ctrl, Alt, AltGr, Windows).
bool is_modifier_key(VirtualKey key);

// The modifier bits a replay restores: Shift, Ctrl, Alt (Mod1), Windows (Mod4)
// and AltGr (Mod5). Caps Lock and Num Lock are locks; they are as they are.
inline constexpr ModifierState replayed_modifiers =
    shift_mask | control_mask | mod1_mask | mod4_mask | mod5_mask;

class HeldKeys {
 public:
  bool empty() const { return keys_.empty(); }
  void hold_press(KeyCode32 keycode, ModifierState state, std::uint32_t time);
  // Holds the release when the key's last press is held (its own release not
  // yet); false when it is not.
  bool hold_release(KeyCode32 keycode, ModifierState state, std::uint32_t time);
  // The oldest held key, taken off.
  std::optional<HeldKey> next();
  // Whether the oldest held key is a press whose key is still down (its
  // release not held yet) and has been for less than `limit`: sent again now,
  // a press of a key that is down may be taken for a repeat and dropped.
  bool waits_for_release(std::chrono::steady_clock::time_point now,
                         std::chrono::milliseconds limit) const;

 private:
  std::deque<HeldKey> keys_;
};

// Whether a press of the key always brings an event: a modifier's (Caps Lock
// among them) brings none when the key is down already.
bool always_comes(const Keymap& keymap, KeyCode32 keycode);

// Before a press of a character of our text, or of a held key sent again:
// a press of a key that is down already brings no event, and the user may
// hold the key while our input goes out (the hook holds that press). So a
// key that is neither a modifier nor Caps Lock goes up first, unnoted: when
// it was down the hook takes the release for the user's, and when it was not
// the server drops it.
void let_up_before_press(_XDisplay* display, const Keymap& keymap, KeyCode32 keycode);

// Sends a held press and its release to the focused window through XTest,
// holding the modifiers of its state that are not down now, each event noted
// as a replay (the key's press with its state; `as_it_comes`: to go on
// whatever modifiers it meets); the number of presses sent (the modifiers'
// and the key's).
int replay_press(_XDisplay* display, const Keymap& keymap, InjectedInput& injected,
                 const HeldKey& key, bool as_it_comes = false);

}  // namespace quillet::platform::x11
