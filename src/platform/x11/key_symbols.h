// Key symbols (X keysyms) and the virtual keys of the key-name table, both ways,
// and the virtual key of a key by its place on the keyboard (its XKB key name,
// "AD01" for the key of Q on a US keyboard). Pure tables; no server is asked.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/keys.h"

namespace quillet::platform::x11 {

using KeySymbol = std::uint32_t;

// The symbol a virtual key stands for: the US character of a printable key
// (VK_OEM_1 is ';'), the left key of a generic modifier (VK_SHIFT is Shift_L).
// `alternative` is tried when the layout has no key with the first symbol
// (right Alt is AltGr on layouts that have it).
struct VirtualKeySymbols {
  KeySymbol symbol = 0;
  KeySymbol alternative = 0;
};
std::optional<VirtualKeySymbols> symbols_for_virtual_key(VirtualKey key);

// The virtual key of a key whose unshifted symbol is `symbol` (upper and lower
// case letters alike, keypad navigation as the navigation keys); nothing for a
// symbol the table does not name.
std::optional<VirtualKey> virtual_key_for_symbol(KeySymbol symbol);

// The virtual key a US keyboard has at the place of the key named `key_name`.
std::optional<VirtualKey> virtual_key_at_position(std::string_view key_name);

}  // namespace quillet::platform::x11
