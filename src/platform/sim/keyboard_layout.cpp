/*
 * Builds key tables for three layouts and answers from them what a key types and which key types a
 * character. Each table is filled from shared helpers, then given the layout's own punctuation and
 * AltGr texts. Both directions of lookup read the same table, so a change to an entry changes
 * typing and character search together. A dead key's text is returned like any other; the caller
 * asks is_dead, holds the character back and joins it to the next one with compose.
 */
#include "platform/sim/keyboard_layout.h"

#include <utility>

namespace quillet::platform::sim {
namespace {

using Keys = std::map<VirtualKey, KeyboardLayout::Key>;

void add_letters(Keys& keys) {
  for (char c = 'A'; c <= 'Z'; ++c) {
    keys[vk::letter(c)] = {std::u16string(1, char16_t(c - 'A' + 'a')),
                           std::u16string(1, char16_t(c)), u"", true};
  }
}

// Keys every layout shares: control keys that type control characters, Space
// and the keypad digits.
void add_common(Keys& keys) {
  keys[vk::back] = {u"\b", u"\b", u"", false};
  keys[vk::tab] = {u"\t", u"\t", u"", false};
  keys[vk::return_key] = {u"\r", u"\r", u"", false};
  keys[vk::escape] = {u"\x1b", u"\x1b", u"", false};
  keys[vk::space] = {u" ", u" ", u"", false};
  for (VirtualKey k = vk::numpad0; k <= vk::numpad9; ++k) {
    const std::u16string digit(1, char16_t(u'0' + (k - vk::numpad0)));
    keys[k] = {digit, digit, u"", false};
  }
}

// `shifted` is indexed by the digit and not checked, so it needs ten characters starting with the
// one for 0: in the US string, index 2 is '@'.
void add_digits(Keys& keys, std::u16string_view shifted) {
  for (int d = 0; d <= 9; ++d) {
    keys[vk::digit(char('0' + d))] = {std::u16string(1, char16_t(u'0' + d)),
                                      std::u16string(1, shifted[d]), u"", false};
  }
}

Keys us_keys() {
  Keys keys;
  add_common(keys);
  add_letters(keys);
  add_digits(keys, u")!@#$%^&*(");
  keys[vk::oem_1] = {u";", u":", u"", false};
  keys[vk::oem_plus] = {u"=", u"+", u"", false};
  keys[vk::oem_comma] = {u",", u"<", u"", false};
  keys[vk::oem_minus] = {u"-", u"_", u"", false};
  keys[vk::oem_period] = {u".", u">", u"", false};
  keys[vk::oem_2] = {u"/", u"?", u"", false};
  keys[vk::oem_3] = {u"`", u"~", u"", false};
  keys[vk::oem_4] = {u"[", u"{", u"", false};
  keys[vk::oem_5] = {u"\\", u"|", u"", false};
  keys[vk::oem_6] = {u"]", u"}", u"", false};
  keys[vk::oem_7] = {u"'", u"\"", u"", false};
  // Types the same as oem_5, so key_for_char finds a backslash on whichever of the two keys sorts
  // first in the map.
  keys[vk::oem_102] = {u"\\", u"|", u"", false};
  return keys;
}

Keys german_keys() {
  Keys keys;
  add_common(keys);
  add_letters(keys);
  add_digits(keys, u"=!\"§$%&/()");
  // The AltGr texts must come after add_letters and add_digits, which assign whole entries and
  // would clear them.
  keys[vk::digit('2')].altgr = u"²";
  keys[vk::digit('3')].altgr = u"³";
  keys[vk::digit('7')].altgr = u"{";
  keys[vk::digit('8')].altgr = u"[";
  keys[vk::digit('9')].altgr = u"]";
  keys[vk::digit('0')].altgr = u"}";
  keys[vk::letter('Q')].altgr = u"@";
  keys[vk::letter('E')].altgr = u"€";
  keys[vk::letter('M')].altgr = u"µ";
  keys[vk::oem_1] = {u"ü", u"Ü", u"", true};
  keys[vk::oem_3] = {u"ö", u"Ö", u"", true};
  keys[vk::oem_7] = {u"ä", u"Ä", u"", true};
  // Caps Lock does not shift this key, unlike the umlauts above; otherwise it would turn ß into a
  // question mark.
  keys[vk::oem_4] = {u"ß", u"?", u"\\", false};
  keys[vk::oem_plus] = {u"+", u"*", u"~", false};
  keys[vk::oem_2] = {u"#", u"'", u"", false};
  keys[vk::oem_comma] = {u",", u";", u"", false};
  keys[vk::oem_period] = {u".", u":", u"", false};
  keys[vk::oem_minus] = {u"-", u"_", u"", false};
  keys[vk::oem_5] = {u"^", u"°", u"", false, true};
  keys[vk::oem_102] = {u"<", u">", u"|", false};
  return keys;
}

// Polish (programmer's): the US keys, and the Polish letters on AltGr.
Keys polish_keys() {
  Keys keys = us_keys();
  // Pairs of a US key and the letter AltGr gives on it: 'A' at 0 goes with 'ą' at 1. Since Z
  // carries ż, ź sits on X.
  const std::u16string_view letters = u"AąCćEęLłNńOóSśXźZż";
  for (std::size_t i = 0; i + 1 < letters.size(); i += 2) {
    keys[vk::letter(static_cast<char>(letters[i]))].altgr = std::u16string(1, letters[i + 1]);
  }
  return keys;
}

}  // namespace

KeyboardLayout::KeyboardLayout(std::string name, std::map<VirtualKey, Key> keys, bool has_altgr)
    : name_(std::move(name)), keys_(std::move(keys)), has_altgr_(has_altgr) {}

std::u16string KeyboardLayout::text(VirtualKey key, const ModifierState& state) const {
  const auto found = keys_.find(key);
  if (found == keys_.end()) return {};
  const Key& k = found->second;
  // Tested before Ctrl alone, as AltGr arrives as Ctrl+Alt. Shift and Caps Lock make no difference
  // on this level.
  if (state.ctrl && state.alt) return has_altgr_ ? k.altgr : std::u16string();
  if (state.ctrl) {
    if (key >= vk::letter('A') && key <= vk::letter('Z')) {
      // Ctrl+C gives 2 + 1 = 3, the control character ETX.
      return std::u16string(1, char16_t(key - vk::letter('A') + 1));
    }
    return key == vk::back || key == vk::return_key || key == vk::escape || key == vk::space
               ? k.normal
               : std::u16string();
  }
  // On a letter, Shift and Caps Lock cancel each other: both on gives true != true, so lower case.
  // On a digit caps_shifts is false and Shift alone decides.
  const bool upper = state.shift != (k.caps_shifts && state.caps_lock);
  return upper ? k.shifted : k.normal;
}

std::optional<KeyScan> KeyboardLayout::key_for_char(char16_t ch) const {
  const std::u16string wanted(1, ch);
  // The levels are searched from the fewest modifiers up, so a character found on several levels
  // gets the simplest press. Empty texts never match, because `wanted` holds one character.
  for (const auto& [key, k] : keys_) {
    if (k.normal == wanted) return KeyScan{.key = key};
  }
  for (const auto& [key, k] : keys_) {
    if (k.shifted == wanted) return KeyScan{.key = key, .shift = true};
  }
  if (has_altgr_) {
    for (const auto& [key, k] : keys_) {
      if (k.altgr == wanted) return KeyScan{.key = key, .ctrl = true, .alt = true};
    }
  }
  return std::nullopt;
}

bool KeyboardLayout::is_dead(VirtualKey key, const ModifierState& state) const {
  const auto found = keys_.find(key);
  // With Shift the same German key types an ordinary '°', so only the press without modifiers is
  // dead.
  return found != keys_.end() && found->second.normal_is_dead && !state.shift && !state.ctrl &&
         !state.alt;
}

std::optional<char16_t> KeyboardLayout::compose(char16_t dead, char16_t base) {
  if (dead != u'^') return std::nullopt;
  // The two strings run in parallel and must keep the same order: 'e' at index 1 gives 'ê'.
  static constexpr std::u16string_view plain = u"aeiouAEIOU";
  static constexpr std::u16string_view circumflex = u"âêîôûÂÊÎÔÛ";
  const std::size_t at = plain.find(base);
  if (at == std::u16string_view::npos) return std::nullopt;
  return circumflex[at];
}

const KeyboardLayout& us_layout() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const KeyboardLayout layout("US", us_keys(), false);
  return layout;
}

const KeyboardLayout& german_layout() {
  static const KeyboardLayout layout("German", german_keys(), true);
  return layout;
}

const KeyboardLayout& polish_layout() {
  // The true makes the Polish letters reachable; with false, text() returns nothing for Ctrl+Alt
  // and key_for_char skips that level.
  static const KeyboardLayout layout("Polish", polish_keys(), true);
  return layout;
}

}  // namespace quillet::platform::sim
