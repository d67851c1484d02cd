/*
 * Translates between shortcut text, key names and virtual key codes. Shortcut text is split at
 * each plus sign into required modifiers and one key character, and a pressed key is turned into
 * its fallback character for comparison. Finding the keys of a shortcut reuses that same
 * comparison, so both directions agree.
 */
#include "keyboard/hook/key_names.h"

#include <array>
#include <charconv>
#include <string>
#include <utility>

#include "core/unicode.h"

namespace quillet::keyboard {

using core::to_lower;

namespace {

namespace vk = platform::vk;

// These are the unshifted characters of the US layout; the active keyboard layout is not
// consulted.
constexpr std::array<std::pair<VirtualKey, char32_t>, 11> kPunctuation{{
    {vk::oem_3, U'`'},
    {vk::oem_minus, U'-'},
    {vk::oem_plus, U'='},
    {vk::oem_4, U'['},
    {vk::oem_6, U']'},
    {vk::oem_1, U';'},
    {vk::oem_7, U'\''},
    {vk::oem_5, U'\\'},
    {vk::oem_comma, U','},
    {vk::oem_period, U'.'},
    {vk::oem_2, U'/'},
}};

void read_piece(std::string_view piece, Shortcut& shortcut) {
  const std::string lowered = to_lower(piece);
  if (lowered == "ctrl" || lowered == "control") {
    shortcut.required.ctrl = true;
  } else if (lowered == "alt" || lowered == "option") {
    shortcut.required.alt = true;
  } else if (lowered == "shift") {
    shortcut.required.shift = true;
  } else if (lowered == "meta" || lowered == "super" || lowered == "cmd" || lowered == "command" ||
             lowered == "win") {
    shortcut.required.meta = true;
  } else if (lowered.size() == 1) {
    // The size is in bytes, so only a one-byte character can be the key, and a later one replaces
    // an earlier one. Other pieces, such as "f5", are ignored; without a key character the
    // shortcut matches nothing.
    shortcut.key_char = lowered.front();
  }
}

}  // namespace

// "Ctrl+Shift+K" gives the pieces "Ctrl", "Shift" and "K", hence ctrl, shift and 'k'. A plus sign
// always separates, so it cannot be the key itself.
Shortcut read_shortcut(std::string_view text) {
  Shortcut shortcut;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    read_piece(text.substr(start, plus == std::string_view::npos ? text.npos : plus - start),
               shortcut);
    if (plus == std::string_view::npos) {
      return shortcut;
    }
    start = plus + 1;
  }
}

std::optional<char32_t> key_fallback_char(VirtualKey key) {
  if (key >= vk::letter('A') && key <= vk::letter('Z')) {
    return U'a' + (key - vk::letter('A'));
  }
  if (key >= vk::digit('0') && key <= vk::digit('9')) {
    return U'0' + (key - vk::digit('0'));
  }
  for (const auto& [code, c] : kPunctuation) {
    if (code == key) {
      return c;
    }
  }
  return std::nullopt;
}

bool key_matches_name(VirtualKey key, std::string_view name) {
  // Upper-casing only matters for the 'f': no other character upper-cases to
  // an ASCII 'F' or digit alone, so the test below equals one on the
  // upper-cased name.
  if (name.size() < 2 || name.size() > 3 || (name[0] != 'F' && name[0] != 'f') || name[1] == '0') {
    return false;
  }
  unsigned number = 0;
  const std::string_view digits = name.substr(1);
  // Parsing must use up all the digits: "F1x" stops early and is refused, while "f12" gives 12.
  // The earlier test for '0' has already refused "F05".
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || number < 1 || number > 24) {
    return false;
  }
  return key == vk::function_key(static_cast<int>(number));
}

bool shortcut_matches(VirtualKey key, Modifiers down, std::string_view shortcut) {
  return shortcut_matches(key, down, read_shortcut(shortcut));
}

bool shortcut_matches(VirtualKey key, Modifiers down, const Shortcut& wanted) {
  // Modifiers must be equal both ways: "ctrl+k" does not match while Shift is also down.
  if (wanted.required.ctrl != down.ctrl || wanted.required.alt != down.alt ||
      wanted.required.shift != down.shift || wanted.required.meta != down.meta) {
    return false;
  }
  if (!wanted.key_char) {
    return false;
  }
  const std::optional<char32_t> pressed = key_fallback_char(key);
  if (!pressed) {
    return false;
  }
  // Both characters are lower case already: the piece was lower-cased when
  // read, and the fallback characters are.
  return static_cast<char32_t>(static_cast<unsigned char>(*wanted.key_char)) == *pressed;
}

std::vector<VirtualKey> shortcut_keys(const Shortcut& shortcut) {
  std::vector<VirtualKey> keys;
  if (!shortcut.key_char) return keys;
  for (VirtualKey key = 0; key < 0x100; ++key) {
    // Passing the required modifiers as the ones held down makes that part of the test succeed, so
    // only the key decides.
    if (shortcut_matches(key, shortcut.required, shortcut)) keys.push_back(key);
  }
  return keys;
}

}  // namespace quillet::keyboard
