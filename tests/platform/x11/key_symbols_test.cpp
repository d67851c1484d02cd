// The table between key symbols and virtual keys, and keys by their place.
#include "platform/x11/key_symbols.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <vector>

namespace quillet::platform::x11 {
namespace {

// Checks the mapping between key symbols and virtual keys in both directions: each listed key must
// give a symbol that leads back to that key, although several symbols may share one key. The list
// built here feeds that round trip. Fixed cases then pin down alternatives, shared symbols and
// refusals, and the last test maps position names to keys without loading a layout. The tests
// share no state and need no X server.
std::vector<VirtualKey> key_name_table() {
  // The generic shift, control and menu are left out: they give the symbol of their left key, so
  // the way back ends at lshift, not shift.
  std::vector<VirtualKey> keys{
      vk::back,   vk::tab,      vk::return_key, vk::capital,    vk::escape,     vk::space,
      vk::prior,  vk::next,     vk::end,        vk::home,       vk::left,       vk::up,
      vk::right,  vk::down,     vk::insert,     vk::delete_key, vk::lwin,       vk::rwin,
      vk::lshift, vk::rshift,   vk::lcontrol,   vk::rcontrol,   vk::lmenu,      vk::rmenu,
      vk::oem_1,  vk::oem_plus, vk::oem_comma,  vk::oem_minus,  vk::oem_period, vk::oem_2,
      vk::oem_3,  vk::oem_4,    vk::oem_5,      vk::oem_6,      vk::oem_7,      vk::oem_102};
  for (char c = '0'; c <= '9'; ++c) keys.push_back(vk::digit(c));
  for (char c = 'A'; c <= 'Z'; ++c) keys.push_back(vk::letter(c));
  for (int n = 1; n <= 24; ++n) keys.push_back(vk::function_key(n));
  // Relies on the numpad keys having consecutive values, as `vk::numpad0 + 3` does below.
  for (VirtualKey k = vk::numpad0; k <= vk::numpad9; ++k) keys.push_back(k);
  return keys;
}

TEST(KeySymbolsTest, EveryKeyOfTheKeyNameTableHasASymbolThatLeadsBackToIt) {
  for (VirtualKey key : key_name_table()) {
    const std::optional<VirtualKeySymbols> symbols = symbols_for_virtual_key(key);
    // Stops the test here, since the next line dereferences the optional.
    ASSERT_TRUE(symbols) << std::hex << key;
    EXPECT_EQ(virtual_key_for_symbol(symbols->symbol), key) << std::hex << key;
  }
}

TEST(KeySymbolsTest, SymbolsOfKeysAndCharacters) {
  struct Case {
    VirtualKey key;
    KeySymbol symbol;
    // 0 means that the key has no second symbol to try.
    KeySymbol alternative;
  };
  for (const Case& c : {
           Case{vk::letter('V'), XKB_KEY_v, 0},
           Case{vk::digit('7'), XKB_KEY_7, 0},
           Case{vk::oem_1, XKB_KEY_semicolon, 0},
           Case{vk::oem_102, XKB_KEY_less, 0},
           Case{vk::function_key(24), XKB_KEY_F24, 0},
           Case{vk::numpad0 + 3, XKB_KEY_KP_3, 0},
           // Generic modifiers stand for their left key; right Alt is AltGr where
           // the layout has no right Alt.
           Case{vk::shift, XKB_KEY_Shift_L, 0},
           Case{vk::control, XKB_KEY_Control_L, 0},
           Case{vk::menu, XKB_KEY_Alt_L, 0},
           Case{vk::rmenu, XKB_KEY_Alt_R, XKB_KEY_ISO_Level3_Shift},
       }) {
    const std::optional<VirtualKeySymbols> symbols = symbols_for_virtual_key(c.key);
    ASSERT_TRUE(symbols) << std::hex << c.key;
    EXPECT_EQ(symbols->symbol, c.symbol) << std::hex << c.key;
    EXPECT_EQ(symbols->alternative, c.alternative) << std::hex << c.key;
  }
  // Neither stands for a key with a symbol: packet carries a character and lbutton is a mouse
  // button.
  EXPECT_FALSE(symbols_for_virtual_key(vk::packet));
  EXPECT_FALSE(symbols_for_virtual_key(vk::lbutton));
}

TEST(KeySymbolsTest, UnshiftedSymbolsThatNameTheSameKey) {
  EXPECT_EQ(virtual_key_for_symbol(XKB_KEY_Q), vk::letter('Q'));
  EXPECT_EQ(virtual_key_for_symbol(XKB_KEY_ISO_Left_Tab), vk::tab);
  EXPECT_EQ(virtual_key_for_symbol(XKB_KEY_KP_Enter), vk::return_key);
  EXPECT_EQ(virtual_key_for_symbol(XKB_KEY_ISO_Level3_Shift), vk::rmenu);
  EXPECT_EQ(virtual_key_for_symbol(XKB_KEY_plus), vk::oem_plus);
  EXPECT_EQ(virtual_key_for_symbol(XKB_KEY_KP_Home), vk::home);
  // An empty result lets a caller fall back on the key's place, which is how the German ö key
  // still counts as oem_1 in the keymap tests.
  EXPECT_FALSE(virtual_key_for_symbol(XKB_KEY_odiaeresis));
  EXPECT_FALSE(virtual_key_for_symbol(XKB_KEY_dead_circumflex));
  EXPECT_FALSE(virtual_key_for_symbol(XKB_KEY_NoSymbol));
}

TEST(KeySymbolsTest, KeysByTheirPlaceOnAUsKeyboard) {
  struct Case {
    const char* name;
    std::optional<VirtualKey> key;
  };
  // The second letter is the row and the digits are the column, so AD01 is Q and AE10 is 0. AB11
  // and AD00 lie just outside their rows, AXYZ has no column number, and RTRN is a real key name
  // outside this scheme; all four must give nothing.
  for (const Case& c : {
           Case{"AD01", vk::letter('Q')},
           Case{"AD10", vk::letter('P')},
           Case{"AC09", vk::letter('L')},
           Case{"AB07", vk::letter('M')},
           Case{"AE01", vk::digit('1')},
           Case{"AE10", vk::digit('0')},
           Case{"AC10", vk::oem_1},
           Case{"AD11", vk::oem_4},
           Case{"AB08", vk::oem_comma},
           Case{"BKSL", vk::oem_5},
           Case{"LSGT", vk::oem_102},
           Case{"TLDE", vk::oem_3},
           Case{"AB11", std::nullopt},
           Case{"AD00", std::nullopt},
           Case{"AXYZ", std::nullopt},
           Case{"RTRN", std::nullopt},
       }) {
    EXPECT_EQ(virtual_key_at_position(c.name), c.key) << c.name;
  }
}

}  // namespace
}  // namespace quillet::platform::x11
