// Keyboard layouts of the simulated desktop: what a key types for a modifier state
// (as ToUnicodeEx answers) and which key types a character (as VkKeyScanW does).
// Three layouts: US; German with AltGr (Ctrl+Alt) characters and the dead key
// '^' (which puts a circumflex on the next vowel); Polish, the US keys with
// the Polish letters on AltGr (AltGr+C types "ć").
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/input_synth.h"
#include "platform/keys.h"

namespace quillet::platform::sim {

struct ModifierState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
};

class KeyboardLayout {
 public:
  // What one key types, by level; empty texts type nothing.
  struct Key {
    std::u16string normal{};
    std::u16string shifted{};
    std::u16string altgr{};
    bool caps_shifts = false;     // Caps Lock acts as Shift (letters)
    bool normal_is_dead = false;  // the unshifted level is a dead key
  };

  KeyboardLayout(std::string name, std::map<VirtualKey, Key> keys, bool has_altgr);

  const std::string& name() const { return name_; }
  // AltGr (right Alt) also sends a left Ctrl, as on layouts that have AltGr.
  bool has_altgr() const { return has_altgr_; }
  // The text a key press produces; empty when it types nothing. Ctrl with a
  // letter gives its control character; Ctrl+Alt selects the AltGr level.
  std::u16string text(VirtualKey key, const ModifierState& state) const;
  // The key and modifiers that type the character; nothing when no key does.
  std::optional<KeyScan> key_for_char(char16_t ch) const;
  // Whether the press is a dead key: its text() then waits for the next key.
  bool is_dead(VirtualKey key, const ModifierState& state) const;
  // The character a dead key's character and the next character make together;
  // nothing when they do not combine.
  static std::optional<char16_t> compose(char16_t dead, char16_t base);

 private:
  std::string name_;
  std::map<VirtualKey, Key> keys_;
  bool has_altgr_;
};

const KeyboardLayout& us_layout();
const KeyboardLayout& german_layout();
const KeyboardLayout& polish_layout();

}  // namespace quillet::platform::sim
