// The keyboard's layout as the X server has it, read once (`load`) and then
// asked without further round trips: the text and the symbol a key press gives
// with a given modifier and group state (AltGr, Caps Lock and Ctrl included),
// whether it is a dead key, the virtual key of a key, the key and modifiers
// that produce a key symbol or a character, the keys that have no symbol at
// all, and the key to hold for each modifier.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/input_synth.h"
#include "platform/keys.h"
#include "platform/x11/key_symbols.h"

struct _XDisplay;
struct xkb_context;
struct xkb_keymap;

namespace quillet::platform::x11 {

using KeyCode32 = std::uint32_t;

// Modifier bits of a core key event's state (ShiftMask = 1 ... Mod5Mask = 0x80);
// bits 13 and 14 hold the keyboard group.
using ModifierState = std::uint32_t;
inline constexpr ModifierState shift_mask = 1u << 0;
inline constexpr ModifierState lock_mask = 1u << 1;
inline constexpr ModifierState control_mask = 1u << 2;
inline constexpr ModifierState mod1_mask = 1u << 3;
inline constexpr ModifierState mod2_mask = 1u << 4;
inline constexpr ModifierState mod4_mask = 1u << 6;
inline constexpr ModifierState mod5_mask = 1u << 7;

inline constexpr ModifierState group_state(std::uint32_t group) {
  return (group & 3u) << 13;
}
inline constexpr std::uint32_t state_group(ModifierState state) {
  return (state >> 13) & 3u;
}

// A key and the modifier bits that must be down for it to give a symbol.
struct KeyStroke {
  KeyCode32 keycode = 0;
  ModifierState modifiers = 0;
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

class Keymap {
 public:
  // The server's keymap of the core keyboard; nothing when XKB is missing.
  static std::unique_ptr<Keymap> load(_XDisplay* display);
  ~Keymap();
  Keymap(const Keymap&) = delete;
  Keymap& operator=(const Keymap&) = delete;

  // What a press of the key types in `state` (empty when nothing).
  std::string text(KeyCode32 keycode, ModifierState state) const;
  // The one symbol a press of the key gives in `state` (none: 0).
  KeySymbol symbol(KeyCode32 keycode, ModifierState state) const;
  // Whether the key is a dead key in `state` (it types nothing itself and
  // changes the next key, as the German '^' does).
  bool dead_key(KeyCode32 keycode, ModifierState state) const;
  // The key's virtual key: by the symbol it gives unshifted in the state's group
  // (Num Lock applied, so keypad keys read as digits or as navigation keys), else
  // by its place on the keyboard.
  std::optional<VirtualKey> virtual_key(KeyCode32 keycode, ModifierState state) const;
  // The key on the lowest level that gives the symbol in the group, with the
  // modifiers of that level (never Caps Lock or Num Lock).
  std::optional<KeyStroke> find(KeySymbol symbol, std::uint32_t group) const;
  // VkKeyScanW: the virtual key that types the character, and the Shift, Ctrl and
  // Alt it needs (AltGr counts as Ctrl and Alt).
  std::optional<KeyScan> key_for_char(char32_t ch, std::uint32_t group) const;
  // The name of the symbol the key gives unshifted in the first group ("Tab",
  // "F4", "d"), or "key <code>" when it gives none.
  std::string key_name(KeyCode32 keycode) const;
  // Keys of the core range (8 to 255) that give no symbol in any group.
  std::vector<KeyCode32> keys_without_symbols() const;
  // The key to hold for a modifier bit (0 to 7); nothing when no key sets it.
  std::optional<KeyCode32> modifier_key(int bit) const { return modifier_keys_[bit]; }
  // The modifier bits that Alt, AltGr (ISO_Level3_Shift) and Num Lock set.
  ModifierState alt_mask() const { return alt_mask_; }
  ModifierState altgr_mask() const { return altgr_mask_; }
  ModifierState num_lock_mask() const { return num_lock_mask_; }

  // Whether the server's key symbols are still those read by `load`, keys that
  // had none excepted (a synthesizer may lend one a character for a moment).
  // One round trip, where `load` compiles the whole map: the server calls the
  // keyboard new whenever input comes from another device (our own
  // synthesized input included), most often with the same map.
  bool matches_server(_XDisplay* display) const;

 private:
  Keymap() = default;
  std::uint32_t layout_for(KeyCode32 keycode, std::uint32_t group) const;

  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  std::array<std::optional<KeyCode32>, 8> modifier_keys_{};
  ModifierState alt_mask_ = 0;
  ModifierState altgr_mask_ = 0;
  ModifierState num_lock_mask_ = 0;
  // The core symbols of every key when loaded, `symbols_per_key_` each.
  std::vector<unsigned long> core_symbols_;
  int symbols_per_key_ = 0;
};

}  // namespace quillet::platform::x11
