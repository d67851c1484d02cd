/*
 * Keeps held key events in a queue and sends them again through XTest. hold_press and hold_release
 * append, waits_for_release looks at the front, and next takes it off; replay_press then sends a
 * press with the modifiers it was made with. HeldKeys has no lock of its own, so its calls must
 * not overlap across threads.
 */
#include "platform/x11/held_keys.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <vector>

#include "platform/x11/injected_input.h"

namespace quillet::platform::x11 {
namespace {

// The bits of replayed_modifiers.
constexpr int replayed_modifier_bits[] = {0, 2, 3, 6, 7};

// The note must come before the event is sent, or the hook could meet the event first and take it
// for the user's.
void fake_key(Display* display, InjectedInput& injected, const Keymap& keymap, KeyCode32 keycode,
              bool press, ModifierState mods = 0, bool as_it_comes = false) {
  injected.note_replay(keycode, press, press && always_comes(keymap, keycode), mods, as_it_comes);
  XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), press ? True : False, CurrentTime);
}

}  // namespace

bool is_modifier_key(VirtualKey key) {
  switch (key) {
    case vk::shift:
    case vk::control:
    case vk::menu:
    case vk::lshift:
    case vk::rshift:
    case vk::lcontrol:
    case vk::rcontrol:
    case vk::lmenu:
    case vk::rmenu:
    case vk::lwin:
    case vk::rwin:
      return true;
    default:
      return false;
  }
}

void HeldKeys::hold_press(KeyCode32 keycode, ModifierState state, std::uint32_t time) {
  keys_.push_back({keycode, state, true, time, std::chrono::steady_clock::now()});
}

bool HeldKeys::hold_release(KeyCode32 keycode, ModifierState state, std::uint32_t time) {
  // Searches from the newest entry, because only the key's last event counts. With press and
  // release of a key held, a further release finds a release and is refused; after another held
  // press it would be accepted.
  const auto last = std::find_if(keys_.rbegin(), keys_.rend(),
                                 [&](const HeldKey& k) { return k.keycode == keycode; });
  if (last == keys_.rend() || !last->press) return false;
  keys_.push_back({keycode, state, false, time, std::chrono::steady_clock::now()});
  return true;
}

bool HeldKeys::waits_for_release(std::chrono::steady_clock::time_point now,
                                 std::chrono::milliseconds limit) const {
  // An empty queue, a release at the front or a press held for `limit` or longer means there is
  // nothing to wait for.
  if (keys_.empty() || !keys_.front().press || now - keys_.front().held_at >= limit) return false;
  const KeyCode32 keycode = keys_.front().keycode;
  return std::none_of(keys_.begin() + 1, keys_.end(),
                      [&](const HeldKey& k) { return !k.press && k.keycode == keycode; });
}

std::optional<HeldKey> HeldKeys::next() {
  if (keys_.empty()) return std::nullopt;
  const HeldKey key = keys_.front();
  keys_.pop_front();
  return key;
}

bool always_comes(const Keymap& keymap, KeyCode32 keycode) {
  // A keycode without a virtual key becomes 0, which is no modifier, so it counts as a key that
  // always brings an event.
  const VirtualKey key = keymap.virtual_key(keycode, 0).value_or(0);
  return !is_modifier_key(key) && key != vk::capital;
}

void let_up_before_press(Display* display, const Keymap& keymap, KeyCode32 keycode) {
  if (!always_comes(keymap, keycode)) return;
  XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), False, CurrentTime);
}

int replay_press(Display* display, const Keymap& keymap, InjectedInput& injected,
                 const HeldKey& key, bool as_it_comes) {
  XkbStateRec now{};
  XkbGetState(display, XkbUseCoreKbd, &now);
  std::vector<KeyCode32> held;
  for (int bit : replayed_modifier_bits) {
    const ModifierState mask = 1u << bit;
    // Modifiers already in effect are neither pressed nor released here. If the state has Shift
    // and Ctrl (0x5) and Shift (0x1) is down now, only Ctrl is pressed, and the function returns
    // 2.
    if (!(key.state & mask) || (now.mods & mask)) continue;
    // A modifier that the keymap has no key for is skipped, and the press goes out without it.
    if (const std::optional<KeyCode32> modifier = keymap.modifier_key(bit)) {
      fake_key(display, injected, keymap, *modifier, true);
      held.push_back(*modifier);
    }
  }
  let_up_before_press(display, keymap, key.keycode);
  // Only this press is noted with the held state; the modifiers' own notes carry none.
  fake_key(display, injected, keymap, key.keycode, true, key.state, as_it_comes);
  fake_key(display, injected, keymap, key.keycode, false);
  // Only modifiers pressed above go up, last first, so one that the user holds stays down.
  for (auto it = held.rbegin(); it != held.rend(); ++it)
    fake_key(display, injected, keymap, *it, false);
  XFlush(display);
  return static_cast<int>(held.size()) + 1;
}

}  // namespace quillet::platform::x11
