/*
 * Translates virtual keys to X key symbols and back, and US key positions to virtual keys.
 * Letters, digits, keypad digits and function keys go by range arithmetic, the rest by linear
 * search through constant tables. The two directions are not exact inverses: several symbols can
 * lead to one key, and a generic modifier gives a left-hand symbol that comes back as the
 * left-hand key.
 */
#include "platform/x11/key_symbols.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>

namespace quillet::platform::x11 {
namespace {

// Shared by the two symbol tables. The search from symbol to key compares only `symbol`, so an
// alternative that must also be read back needs its own row among the aliases, as ISO_Level3_Shift
// has.
struct Row {
  VirtualKey key;
  KeySymbol symbol;
  KeySymbol alternative = 0;
};

// Keys whose symbol does not follow from their code.
constexpr std::array named_keys{
    Row{vk::back, XKB_KEY_BackSpace},
    Row{vk::tab, XKB_KEY_Tab},
    Row{vk::return_key, XKB_KEY_Return},
    Row{vk::shift, XKB_KEY_Shift_L},
    Row{vk::control, XKB_KEY_Control_L},
    Row{vk::menu, XKB_KEY_Alt_L},
    Row{vk::capital, XKB_KEY_Caps_Lock},
    Row{vk::escape, XKB_KEY_Escape},
    Row{vk::space, XKB_KEY_space},
    Row{vk::prior, XKB_KEY_Prior},
    Row{vk::next, XKB_KEY_Next},
    Row{vk::end, XKB_KEY_End},
    Row{vk::home, XKB_KEY_Home},
    Row{vk::left, XKB_KEY_Left},
    Row{vk::up, XKB_KEY_Up},
    Row{vk::right, XKB_KEY_Right},
    Row{vk::down, XKB_KEY_Down},
    Row{vk::insert, XKB_KEY_Insert},
    Row{vk::delete_key, XKB_KEY_Delete},
    Row{vk::lwin, XKB_KEY_Super_L},
    Row{vk::rwin, XKB_KEY_Super_R},
    Row{vk::lshift, XKB_KEY_Shift_L},
    Row{vk::rshift, XKB_KEY_Shift_R},
    Row{vk::lcontrol, XKB_KEY_Control_L},
    Row{vk::rcontrol, XKB_KEY_Control_R},
    Row{vk::lmenu, XKB_KEY_Alt_L},
    Row{vk::rmenu, XKB_KEY_Alt_R, XKB_KEY_ISO_Level3_Shift},
    Row{vk::oem_1, XKB_KEY_semicolon},
    Row{vk::oem_plus, XKB_KEY_equal},
    Row{vk::oem_comma, XKB_KEY_comma},
    Row{vk::oem_minus, XKB_KEY_minus},
    Row{vk::oem_period, XKB_KEY_period},
    Row{vk::oem_2, XKB_KEY_slash},
    Row{vk::oem_3, XKB_KEY_grave},
    Row{vk::oem_4, XKB_KEY_bracketleft},
    Row{vk::oem_5, XKB_KEY_backslash},
    Row{vk::oem_6, XKB_KEY_bracketright},
    Row{vk::oem_7, XKB_KEY_apostrophe},
    Row{vk::oem_102, XKB_KEY_less},
};

// Further symbols that a key can have unshifted, read as the key they stand for.
constexpr std::array symbol_aliases{
    Row{vk::tab, XKB_KEY_ISO_Left_Tab},       Row{vk::return_key, XKB_KEY_KP_Enter},
    Row{vk::rmenu, XKB_KEY_ISO_Level3_Shift}, Row{vk::lmenu, XKB_KEY_Meta_L},
    Row{vk::rmenu, XKB_KEY_Meta_R},           Row{vk::oem_plus, XKB_KEY_plus},
    Row{vk::home, XKB_KEY_KP_Home},           Row{vk::end, XKB_KEY_KP_End},
    Row{vk::prior, XKB_KEY_KP_Prior},         Row{vk::next, XKB_KEY_KP_Next},
    Row{vk::left, XKB_KEY_KP_Left},           Row{vk::up, XKB_KEY_KP_Up},
    Row{vk::right, XKB_KEY_KP_Right},         Row{vk::down, XKB_KEY_KP_Down},
    Row{vk::insert, XKB_KEY_KP_Insert},       Row{vk::delete_key, XKB_KEY_KP_Delete},
};

// Covers the places that the row strings below cannot express: punctuation and the space bar.
struct Position {
  std::string_view name;
  VirtualKey key;
};

constexpr std::array positions{
    Position{"TLDE", vk::oem_3},     Position{"AE11", vk::oem_minus},
    Position{"AE12", vk::oem_plus},  Position{"AD11", vk::oem_4},
    Position{"AD12", vk::oem_6},     Position{"BKSL", vk::oem_5},
    Position{"AC10", vk::oem_1},     Position{"AC11", vk::oem_7},
    Position{"AB08", vk::oem_comma}, Position{"AB09", vk::oem_period},
    Position{"AB10", vk::oem_2},     Position{"LSGT", vk::oem_102},
    Position{"SPCE", vk::space},
};

// The letter rows of a US keyboard, from the left.
constexpr std::string_view row_d = "QWERTYUIOP";
// Nine letters only, since AC10 and AC11 are punctuation and stand in `positions`.
constexpr std::string_view row_c = "ASDFGHJKL";
// AB08 to AB10 likewise come from `positions`.
constexpr std::string_view row_b = "ZXCVBNM";
// Zero comes last, as on the keyboard: AE10 is the 0 key.
constexpr std::string_view row_e = "1234567890";

}  // namespace

std::optional<VirtualKeySymbols> symbols_for_virtual_key(VirtualKey key) {
  // Gives the lower-case symbol, the one a letter key carries unshifted: B is one past A, so it
  // becomes XKB_KEY_a + 1, which is b.
  if (key >= vk::letter('A') && key <= vk::letter('Z')) {
    return VirtualKeySymbols{XKB_KEY_a + (key - vk::letter('A'))};
  }
  if (key >= vk::digit('0') && key <= vk::digit('9')) {
    return VirtualKeySymbols{XKB_KEY_0 + (key - vk::digit('0'))};
  }
  if (key >= vk::numpad0 && key <= vk::numpad9) {
    return VirtualKeySymbols{XKB_KEY_KP_0 + (key - vk::numpad0)};
  }
  if (key >= vk::f1 && key <= vk::f24) return VirtualKeySymbols{XKB_KEY_F1 + (key - vk::f1)};
  for (const Row& row : named_keys) {
    if (row.key == key) return VirtualKeySymbols{row.symbol, row.alternative};
  }
  return std::nullopt;
}

std::optional<VirtualKey> virtual_key_for_symbol(KeySymbol symbol) {
  if (symbol >= XKB_KEY_a && symbol <= XKB_KEY_z) return vk::letter('A') + (symbol - XKB_KEY_a);
  if (symbol >= XKB_KEY_A && symbol <= XKB_KEY_Z) return vk::letter('A') + (symbol - XKB_KEY_A);
  if (symbol >= XKB_KEY_0 && symbol <= XKB_KEY_9) return vk::digit('0') + (symbol - XKB_KEY_0);
  // Keypad digits stay apart from the digit row, so keypad 1 and 1 are different virtual keys.
  if (symbol >= XKB_KEY_KP_0 && symbol <= XKB_KEY_KP_9)
    return vk::numpad0 + (symbol - XKB_KEY_KP_0);
  if (symbol >= XKB_KEY_F1 && symbol <= XKB_KEY_F24) return vk::f1 + (symbol - XKB_KEY_F1);
  // The generic modifiers share their symbols with the left keys; the left keys win.
  for (const Row& row : named_keys) {
    // Shift_L meets the row of `vk::shift` first; skipping it lets the search go on to
    // `vk::lshift`.
    if (row.symbol == symbol && row.key != vk::shift && row.key != vk::control &&
        row.key != vk::menu) {
      return row.key;
    }
  }
  for (const Row& row : symbol_aliases) {
    if (row.symbol == symbol) return row.key;
  }
  return std::nullopt;
}

std::optional<VirtualKey> virtual_key_at_position(std::string_view key_name) {
  // Must precede the pattern test below, which would reject names such as TLDE and find no row
  // entry for AC10.
  for (const Position& position : positions) {
    if (position.name == key_name) return position.key;
  }
  // The length test also makes the indexing of the four characters valid.
  if (key_name.size() != 4 || key_name[0] != 'A') return std::nullopt;
  // Columns count from 1 in the name and from 0 in the row: AD01 gives 0 and so Q, AE10 gives 9
  // and so 0. The value is used only once both characters prove to be digits; AD00 gives -1 and is
  // turned down.
  const int column = (key_name[2] - '0') * 10 + (key_name[3] - '0') - 1;
  if (key_name[2] < '0' || key_name[2] > '9' || key_name[3] < '0' || key_name[3] > '9' ||
      column < 0) {
    return std::nullopt;
  }
  const auto letter = [&](std::string_view row) -> std::optional<VirtualKey> {
    // A column past the row's end names no key here: AC12 gives 11, and the row has nine letters.
    if (static_cast<std::size_t>(column) >= row.size()) return std::nullopt;
    // The character serves directly as the virtual key, because the codes of letters and digits
    // equal their ASCII values: Q is 0x51.
    return static_cast<VirtualKey>(row[column]);
  };
  switch (key_name[1]) {
    case 'E':
      return letter(row_e);
    case 'D':
      return letter(row_d);
    case 'C':
      return letter(row_c);
    case 'B':
      return letter(row_b);
    default:
      return std::nullopt;
  }
}

}  // namespace quillet::platform::x11
