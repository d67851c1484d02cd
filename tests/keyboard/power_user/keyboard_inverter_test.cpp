/*
 * Checks the left-right mirroring of the keyboard, in which a pressed key stands for the one at
 * the mirrored place. inverter_target ties the parts together: it takes the pressed key's text,
 * looks that up in the user's map and turns the name found there into a key; failing that, it uses
 * the built-in map and at last the key itself. The tests before it check those parts alone.
 */
#include "keyboard/power_user/keyboard_inverter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quillet::keyboard {
namespace {

namespace vk = platform::vk;
using platform::VirtualKey;
using CustomMap = std::map<std::string, std::string>;

TEST(KeyboardInverterTest, TheMirrorMapHoldsEveryPairBothWays) {
  const KeyMap map = build_mirror_key_map();
  // 23 pairs, stored once from each side. The loop shows that mirroring twice gives the first key
  // again, and that a key without a mirror is absent and not mapped to itself.
  EXPECT_EQ(map.size(), 46u);
  for (const auto& [key, mirror] : map) {
    ASSERT_TRUE(map.contains(mirror));
    EXPECT_EQ(map.at(mirror), key);
    EXPECT_NE(mirror, key);
  }
  const struct {
    VirtualKey key;
    VirtualKey mirror;
  } cases[] = {
      {vk::digit('1'), vk::digit('0')},
      {vk::digit('5'), vk::digit('6')},
      {vk::letter('Q'), vk::letter('P')},
      {vk::letter('T'), vk::letter('Y')},
      {vk::letter('A'), vk::oem_1},
      {vk::letter('G'), vk::letter('H')},
      {vk::letter('Z'), vk::oem_2},
      {vk::letter('X'), vk::oem_period},
      {vk::letter('C'), vk::oem_comma},
      {vk::letter('B'), vk::letter('N')},
      {vk::oem_3, vk::oem_plus},
      {vk::oem_minus, vk::oem_5},
      {vk::oem_4, vk::oem_6},
  };
  for (const auto& c : cases) EXPECT_EQ(map.at(c.key), c.mirror) << c.key;
  for (const VirtualKey none : {vk::space, vk::oem_7, vk::oem_102, vk::function_key(7), vk::lshift,
                                vk::numpad0, vk::home, vk::return_key}) {
    EXPECT_FALSE(map.contains(none)) << none;
  }
}

TEST(KeyboardInverterTest, EveryLayoutNameGivesTheSamePairs) {
  const KeyMap expected = build_mirror_key_map();
  for (const char* layout :
       {"QWERTY", "azerty", "French", "fr", "GeRmAn", "qwertz", "DE", "dvorak", ""}) {
    EXPECT_EQ(built_in_key_map(layout), expected) << layout;
  }
  // The maps have equal contents, so comparing addresses is what shows that aliases and letter
  // case lead to the same stored map, and that an unknown name leads to the QWERTY one.
  EXPECT_EQ(&built_in_key_map("azerty"), &built_in_key_map("FR"));
  EXPECT_EQ(&built_in_key_map("dvorak"), &built_in_key_map("QWERTY"));
}

TEST(KeyboardInverterTest, KeyTextsOfPressedKeys) {
  const struct {
    VirtualKey key;
    std::optional<std::string> text;
  } cases[] = {
      {vk::letter('Q'), "Q"},
      {vk::digit('7'), "7"},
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
      {vk::space, std::nullopt},
      {vk::oem_102, std::nullopt},
      {vk::numpad0, std::nullopt},
  };
  // These texts are what the user's map is searched for, exactly as they stand, so the upper case
  // of Ñ matters. A key without text cannot be reached from the user's map.
  for (const auto& c : cases) EXPECT_EQ(inverter_key_text(c.key), c.text) << c.key;
}

TEST(KeyboardInverterTest, TargetNamesIgnoreCase) {
  const struct {
    const char* value;
    std::optional<VirtualKey> key;
  } cases[] = {
      {"z", vk::letter('Z')},
      {"Z", vk::letter('Z')},
      {"0", vk::digit('0')},
      {";", vk::oem_1},
      {"semicolon", vk::oem_1},
      {"\u00F1", vk::oem_1},
      {"\u00D1", vk::oem_1},
      {"/", vk::oem_2},
      {"Slash", vk::oem_2},
      {".", vk::oem_period},
      {"dot", vk::oem_period},
      {"PERIOD", vk::oem_period},
      {",", vk::oem_comma},
      {"comma", vk::oem_comma},
      {"`", vk::oem_3},
      {"backquote", vk::oem_3},
      {"grave", vk::oem_3},
      {"=", vk::oem_plus},
      {"equal", vk::oem_plus},
      {"Equals", vk::oem_plus},
      {"-", vk::oem_minus},
      {"minus", vk::oem_minus},
      {"dash", vk::oem_minus},
      {"\\", vk::oem_5},
      {"backslash", vk::oem_5},
      {"[", vk::oem_4},
      {"leftbracket", vk::oem_4},
      {"]", vk::oem_6},
      {"RightBracket", vk::oem_6},
      {"'", vk::oem_7},
      {"quote", vk::oem_7},
      {"apostrophe", vk::oem_7},
      {"", std::nullopt},
      {"ZZ", std::nullopt},
      {"space", std::nullopt},
      {"F7", std::nullopt},
      {" z", std::nullopt},
      {"\u00E9", std::nullopt},
  };
  // Names are matched whole, ignoring case but not spaces, so a z with a space before it is no
  // key. A name without a key gives nothing, which lets inverter_target fall back. The quote key
  // can be a target although it has no mirror.
  for (const auto& c : cases) EXPECT_EQ(inverter_target_key(c.value), c.key) << c.value;
}

TEST(KeyboardInverterTest, TheCustomMapGoesBeforeTheBuiltInMap) {
  const struct {
    const char* name;
    CustomMap custom;
    VirtualKey key;
    VirtualKey target;
  } cases[] = {
      {"no custom map", {}, vk::letter('Q'), vk::letter('P')},
      {"lower-case target", {{"Q", "z"}}, vk::letter('Q'), vk::letter('Z')},
      {"alias naming the key right of L", {{"Q", "semicolon"}}, vk::letter('Q'), vk::oem_1},
      {"invalid target falls back", {{"Q", "nothing"}}, vk::letter('Q'), vk::letter('P')},
      {"lower-case key is never used", {{"q", "z"}}, vk::letter('Q'), vk::letter('P')},
      {"key to itself: no remapping", {{"1", "1"}}, vk::digit('1'), vk::digit('1')},
      {"the key right of L by its text", {{"\u00D1", "b"}}, vk::oem_1, vk::letter('B')},
      {"a lower-case ñ key is not its text", {{"\u00F1", "b"}}, vk::oem_1, vk::letter('A')},
      {"other keys keep the built-in map", {{"Q", "z"}}, vk::letter('W'), vk::letter('O')},
      {"a key without text ignores the map", {{" ", "z"}}, vk::space, vk::space},
      {"no mirror and no entry", {{"Q", "z"}}, vk::oem_7, vk::oem_7},
      {"an entry for a key without mirror", {{"'", "dash"}}, vk::oem_7, vk::oem_minus},
  };
  for (const auto& c : cases) {
    // Q with the entry "semicolon" goes from the text "Q" to that name and on to oem_1. With
    // "nothing" the entry names no key, so the mirror P is used. An entry from "1" to "1" is valid
    // and therefore stops the fallback to 0, which is how one key can be kept out of the
    // mirroring.
    EXPECT_EQ(inverter_target(c.key, "QWERTY", c.custom), c.target) << c.name;
  }
}

}  // namespace
}  // namespace quillet::keyboard
