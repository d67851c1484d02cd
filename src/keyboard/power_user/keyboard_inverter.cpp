/*
 * Answers which key a pressed key stands for, trying the user's custom map before a fixed mirror
 * table. inverter_target turns the key into its text, looks that up in the custom map and turns
 * the value found back into a key. A miss at any of these steps falls through to the built-in map,
 * and a key missing there stands for itself. The built-in maps are shared state, filled on first
 * use and only read afterwards.
 */
#include "keyboard/power_user/keyboard_inverter.h"

#include <array>
#include <mutex>
#include <utility>

namespace quillet::keyboard {
namespace {

namespace vk = platform::vk;
using platform::VirtualKey;

// A key may stand in one pair only, since build_mirror_key_map writes both directions and a later
// pair would overwrite the earlier one. oem_7 is in none, so without a custom entry it stands for
// itself.
constexpr std::array<std::pair<VirtualKey, VirtualKey>, 23> kMirrorPairs{{
    {vk::digit('1'), vk::digit('0')},
    {vk::digit('2'), vk::digit('9')},
    {vk::digit('3'), vk::digit('8')},
    {vk::digit('4'), vk::digit('7')},
    {vk::digit('5'), vk::digit('6')},
    {vk::letter('Q'), vk::letter('P')},
    {vk::letter('W'), vk::letter('O')},
    {vk::letter('E'), vk::letter('I')},
    {vk::letter('R'), vk::letter('U')},
    {vk::letter('T'), vk::letter('Y')},
    {vk::letter('A'), vk::oem_1},
    {vk::letter('S'), vk::letter('L')},
    {vk::letter('D'), vk::letter('K')},
    {vk::letter('F'), vk::letter('J')},
    {vk::letter('G'), vk::letter('H')},
    {vk::letter('Z'), vk::oem_2},
    {vk::letter('X'), vk::oem_period},
    {vk::letter('C'), vk::oem_comma},
    {vk::letter('V'), vk::letter('M')},
    {vk::letter('B'), vk::letter('N')},
    {vk::oem_3, vk::oem_plus},
    {vk::oem_minus, vk::oem_5},
    {vk::oem_4, vk::oem_6},
}};

// The punctuation keys' texts, as key texts and as target names.
struct NamedKey {
  VirtualKey key;
  std::string_view text;
};
// A custom-map key must match its text here exactly: oem_1 is found under "Ñ", while ";" is known
// only as a target name.
constexpr std::array<NamedKey, 11> kKeyTexts{{
    {vk::oem_3, "`"},
    {vk::oem_minus, "-"},
    {vk::oem_plus, "="},
    {vk::oem_4, "["},
    {vk::oem_6, "]"},
    {vk::oem_1, "\u00D1"},
    {vk::oem_7, "'"},
    {vk::oem_5, "\\"},
    {vk::oem_comma, ","},
    {vk::oem_period, "."},
    {vk::oem_2, "/"},
}};

// Several names may lead to one key. They are compared with text that went through upper, so a
// name with lower-case letters here would never match.
constexpr std::array<NamedKey, 28> kTargetNames{{
    {vk::oem_1, ";"},
    {vk::oem_1, "SEMICOLON"},
    {vk::oem_1, "\u00D1"},
    {vk::oem_2, "/"},
    {vk::oem_2, "SLASH"},
    {vk::oem_period, "."},
    {vk::oem_period, "DOT"},
    {vk::oem_period, "PERIOD"},
    {vk::oem_comma, ","},
    {vk::oem_comma, "COMMA"},
    {vk::oem_3, "`"},
    {vk::oem_3, "BACKQUOTE"},
    {vk::oem_3, "GRAVE"},
    {vk::oem_plus, "="},
    {vk::oem_plus, "EQUAL"},
    {vk::oem_plus, "EQUALS"},
    {vk::oem_minus, "-"},
    {vk::oem_minus, "MINUS"},
    {vk::oem_minus, "DASH"},
    {vk::oem_5, "\\"},
    {vk::oem_5, "BACKSLASH"},
    {vk::oem_4, "["},
    {vk::oem_4, "LEFTBRACKET"},
    {vk::oem_6, "]"},
    {vk::oem_6, "RIGHTBRACKET"},
    {vk::oem_7, "'"},
    {vk::oem_7, "QUOTE"},
    {vk::oem_7, "APOSTROPHE"},
}};

// Upper case as the names need it: ASCII letters, and ñ to Ñ.
std::string upper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if (text.substr(i, 2) == "\u00F1") {
      out += "\u00D1";
      // The letter takes two bytes in UTF-8: the loop steps over one and this over the other.
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

bool is_letter_key(VirtualKey key) {
  return key >= vk::letter('A') && key <= vk::letter('Z');
}
bool is_digit_key(VirtualKey key) {
  return key >= vk::digit('0') && key <= vk::digit('9');
}

}  // namespace

KeyMap build_mirror_key_map() {
  KeyMap map;
  for (const auto& [a, b] : kMirrorPairs) {
    map[a] = b;
    map[b] = a;
  }
  return map;
}

const KeyMap& built_in_key_map(std::string_view layout) {
  static std::once_flag qwerty_once, qwertz_once, azerty_once;
  static KeyMap qwerty, qwertz, azerty;
  const std::string name = upper(layout);
  if (name == "QWERTZ" || name == "GERMAN" || name == "DE") {
    // call_once lets one thread fill the map while others asking for it wait; nothing changes the
    // map later, so callers can keep the reference.
    std::call_once(qwertz_once, [] { qwertz = build_mirror_key_map(); });
    return qwertz;
  }
  if (name == "AZERTY" || name == "FRENCH" || name == "FR") {
    std::call_once(azerty_once, [] { azerty = build_mirror_key_map(); });
    return azerty;
  }
  std::call_once(qwerty_once, [] { qwerty = build_mirror_key_map(); });
  return qwerty;
}

std::optional<std::string> inverter_key_text(VirtualKey key) {
  // Letter and digit key codes equal their ASCII codes, so key 0x51 gives "Q".
  if (is_letter_key(key) || is_digit_key(key)) return std::string(1, static_cast<char>(key));
  for (const NamedKey& named : kKeyTexts) {
    if (named.key == key) return std::string(named.text);
  }
  return std::nullopt;
}

std::optional<VirtualKey> inverter_target_key(std::string_view value) {
  const std::string name = upper(value);
  // A single letter or digit is its own key code: "z" becomes "Z" and then the Z key. "Ñ" has two
  // bytes and so goes on to the table.
  if (name.size() == 1 &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
    return static_cast<VirtualKey>(name[0]);
  }
  for (const NamedKey& named : kTargetNames) {
    if (named.text == name) return named.key;
  }
  return std::nullopt;
}

VirtualKey inverter_target(VirtualKey key, std::string_view layout,
                           const std::map<std::string, std::string>& custom_map) {
  if (!custom_map.empty()) {
    if (const std::optional<std::string> text = inverter_key_text(key)) {
      if (const auto entry = custom_map.find(*text); entry != custom_map.end()) {
        // With "Q" mapped to "dot" the answer is oem_period; with a value that names no key, Q
        // still gets P from the built-in map.
        if (const std::optional<VirtualKey> target = inverter_target_key(entry->second)) {
          return *target;
        }
      }
    }
  }
  const KeyMap& map = built_in_key_map(layout);
  const auto mirror = map.find(key);
  return mirror == map.end() ? key : mirror->second;
}

}  // namespace quillet::keyboard
