// Key names and keyboard shortcut strings of the settings.
//
// `key_fallback_char` gives the character a printable key types on a US
// layout without Shift; `key_matches_name` tests a single key name such as
// "F7"; `shortcut_matches` tests a key press against a shortcut such as
// "Alt+Shift+S". All three are pure functions.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace quillet::keyboard {

using platform::VirtualKey;

// The unshifted US character of a letter, digit or punctuation key; none for
// every other key (the extra ISO key included).
std::optional<char32_t> key_fallback_char(VirtualKey key);

// True when `name` is "F1" to "F24" in any case, written without spaces or a
// leading zero, and `key` is that function key. No other name matches a key.
bool key_matches_name(VirtualKey key, std::string_view name);

// The modifier keys down at a key press. Meta is the left Windows key only.
struct Modifiers {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool meta = false;
};

// True when the press of `key` with exactly the modifiers `down` is the
// shortcut `shortcut`: pieces between '+' name modifiers (ctrl/control,
// alt/option, shift, meta/super/cmd/command/win) or, when one byte long after
// lower-casing, the key's character; every modifier must be down exactly when
// it is named, and the key's fallback character must equal the named one.
bool shortcut_matches(VirtualKey key, Modifiers down, std::string_view shortcut);

// A shortcut text read once, for callers that test it on many key presses.
struct Shortcut {
  Modifiers required;
  std::optional<char> key_char;  // lower case
};
Shortcut read_shortcut(std::string_view text);
bool shortcut_matches(VirtualKey key, Modifiers down, const Shortcut& shortcut);
// The keys whose press with the shortcut's modifiers is the shortcut.
std::vector<VirtualKey> shortcut_keys(const Shortcut& shortcut);

}  // namespace quillet::keyboard
