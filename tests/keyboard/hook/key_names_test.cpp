/*
 * Checks three functions that relate key codes to text: one decides whether a key with the
 * modifiers held satisfies a shortcut string, one whether a key bears a function key's name, and
 * one which unshifted US-layout character a key stands for. The tests run rows of inputs through
 * them and compare plain return values, so a row needs no setup and its place in the table does
 * not matter. The loops use EXPECT rather than ASSERT, so a failing row is reported with its
 * inputs and the rows after it still run.
 */
#include "keyboard/hook/key_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillet::keyboard {
namespace {

namespace vk = platform::vk;

constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kAltShift{.alt = true, .shift = true};
constexpr Modifiers kCtrlAlt{.ctrl = true, .alt = true};
constexpr Modifiers kCtrlShift{.ctrl = true, .shift = true};
constexpr Modifiers kCtrlAltShift{.ctrl = true, .alt = true, .shift = true};
constexpr Modifiers kMeta{.meta = true};

struct ShortcutCase {
  std::string shortcut;
  VirtualKey key;
  Modifiers down;
  bool expected;
};

TEST(ShortcutMatches, Table) {
  // The held modifiers must equal the named ones, neither more nor fewer: "Alt+Shift+S" fails with
  // Ctrl added and also with Shift missing. Case and order of the modifier words are free, but a
  // space beside the plus makes the match fail. Plus is the separator, so "Ctrl++" cannot name the
  // plus key.
  const std::vector<ShortcutCase> cases = {
      {"Alt+Shift+S", 'S', kAltShift, true},
      {"alt+shift+s", 'S', kAltShift, true},
      {"ALT+SHIFT+S", 'S', kAltShift, true},
      {"Shift+Alt+S", 'S', kAltShift, true},
      {"Alt+Shift+S", 'S', kCtrlAltShift, false},
      {"Alt+Shift+S", 'S', {.alt = true}, false},
      {"Alt+Shift+S", 'D', kAltShift, false},
      {"Option+Shift+S", 'S', kAltShift, true},
      {"Alt + S", 'S', {.alt = true}, false},
      {"Alt+ S", 'S', {.alt = true}, false},
      {"Ctrl+F7", 0x76, kCtrl, false},
      {"Ctrl+Shift+1", '1', kCtrlShift, true},
      {"Ctrl+;", vk::oem_1, kCtrl, true},
      {"Control+/", vk::oem_2, kCtrl, true},
      {"Ctrl+\\", vk::oem_5, kCtrl, true},
      {"Ctrl+'", vk::oem_7, kCtrl, true},
      {"Ctrl+<", vk::oem_102, kCtrl, false},
      {"S", 'S', kNone, true},
      {"S", 'S', {.shift = true}, false},
      {"Ctrl++", vk::oem_plus, kCtrl, false},
      {"", 'S', kNone, false},
      {"+", 'S', kNone, false},
      {"Win+K", 'K', kMeta, true},
      {"Super+K", 'K', kMeta, true},
      {"Cmd+K", 'K', kMeta, true},
      {"Command+K", 'K', kMeta, true},
      {"Meta+K", 'K', kMeta, true},
      {"Win+K", 'K', kNone, false},
      {"ctrl+alt+p", 'P', kCtrlAlt, true},
      {"ctrl+alt+p", 'P', kCtrlAltShift, false},
      {"ctrl+alt+p", 'P', kCtrl, false},
      // A later key character replaces an earlier one.
      {"Ctrl+A+B", 'B', kCtrl, true},
      {"Ctrl+A+B", 'A', kCtrl, false},
      // Unknown words are ignored, not refused.
      {"Hyper+Ctrl+B", 'B', kCtrl, true},
      // The Kelvin sign lower-cases to a one-byte 'k'.
      {"Ctrl+\u212A", 'K', kCtrl, true},
      // A one-character piece that is not ASCII stays longer than one byte.
      {"Ctrl+\u00E9", '2', kCtrl, false},
      {"Ctrl+Space", vk::space, kCtrl, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortcut_matches(c.key, c.down, c.shortcut), c.expected)
        << "shortcut '" << c.shortcut << "' key " << c.key;
  }
}

TEST(KeyMatchesName, FunctionKeysOnly) {
  struct Case {
    VirtualKey key;
    std::string name;
    bool expected;
  };
  // Function key codes are consecutive from 0x70 for F1, so F7 is 0x70 + 7 - 1 = 0x76 and F24 is
  // 0x87. The number must be written plainly: "F07" and padded names fail, and so does F25, one
  // past the end.
  const std::vector<Case> cases = {
      {0x76, "f7", true},
      {0x76, "F7", true},
      {0x7C, "F13", true},
      {0x70, "F1", true},
      {0x87, "F24", true},
      {0x76, "F07", false},
      {0x76, "F 7", false},
      {0x76, " F7", false},
      {0x76, "F7 ", false},
      {0x76, "F+7", false},
      {0x75, "F7", false},
      {0x88, "F25", false},
      {vk::capital, "CapsLock", false},
      {vk::space, "Space", false},
      {0x70, "F", false},
      {0x70, "F0", false},
      {0x70, "", false},
      {'A', "A", false},
      {0x76,
       "\uFB00"
       "7",
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key_matches_name(c.key, c.name), c.expected) << "'" << c.name << "' key " << c.key;
  }
}

TEST(KeyFallbackChar, PrintableKeysOfTheUsLayout) {
  EXPECT_EQ(key_fallback_char('A'), U'a');
  EXPECT_EQ(key_fallback_char('Z'), U'z');
  EXPECT_EQ(key_fallback_char('0'), U'0');
  EXPECT_EQ(key_fallback_char('9'), U'9');
  const std::vector<std::pair<VirtualKey, char32_t>> punctuation = {
      {vk::oem_3, U'`'},     {vk::oem_minus, U'-'},  {vk::oem_plus, U'='}, {vk::oem_4, U'['},
      {vk::oem_6, U']'},     {vk::oem_1, U';'},      {vk::oem_7, U'\''},   {vk::oem_5, U'\\'},
      {vk::oem_comma, U','}, {vk::oem_period, U'.'}, {vk::oem_2, U'/'},
  };
  for (const auto& [key, c] : punctuation) {
    EXPECT_EQ(key_fallback_char(key), c) << key;
  }
  // Keys without a fallback give nullopt. 0x40 and 0x5B lie just outside 'A' to 'Z' (0x41 to
  // 0x5A), which catches a range check that is off by one.
  for (VirtualKey key : {vk::oem_102, vk::space, vk::return_key, vk::f1, vk::capital,
                         VirtualKey{0x40}, VirtualKey{0x5B}, VirtualKey{0x60}}) {
    EXPECT_EQ(key_fallback_char(key), std::nullopt) << key;
  }
}

}  // namespace
}  // namespace quillet::keyboard
