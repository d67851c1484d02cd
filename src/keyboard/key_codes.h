// Virtual-key codes of the keys the typing engine names.
//
// A key is identified by the virtual-key code that the low-level keyboard
// hook reports; left and right modifier keys have codes of their own. The
// digit and letter keys use their ASCII codes ('0' to '9', 'A' to 'Z').
#pragma once

#include <cstdint>

namespace quillet::keyboard {

using VirtualKey = std::uint32_t;

inline constexpr VirtualKey VK_BACK = 0x08;
inline constexpr VirtualKey VK_TAB = 0x09;
inline constexpr VirtualKey VK_RETURN = 0x0D;
inline constexpr VirtualKey VK_CAPITAL = 0x14;
inline constexpr VirtualKey VK_ESCAPE = 0x1B;
inline constexpr VirtualKey VK_SPACE = 0x20;
inline constexpr VirtualKey VK_PRIOR = 0x21;
inline constexpr VirtualKey VK_NEXT = 0x22;
inline constexpr VirtualKey VK_END = 0x23;
inline constexpr VirtualKey VK_HOME = 0x24;
inline constexpr VirtualKey VK_LEFT = 0x25;
inline constexpr VirtualKey VK_UP = 0x26;
inline constexpr VirtualKey VK_RIGHT = 0x27;
inline constexpr VirtualKey VK_DOWN = 0x28;
inline constexpr VirtualKey VK_INSERT = 0x2D;
inline constexpr VirtualKey VK_DELETE = 0x2E;
inline constexpr VirtualKey VK_0 = 0x30;
inline constexpr VirtualKey VK_9 = 0x39;
inline constexpr VirtualKey VK_A = 0x41;
inline constexpr VirtualKey VK_Z = 0x5A;
inline constexpr VirtualKey VK_LWIN = 0x5B;
inline constexpr VirtualKey VK_RWIN = 0x5C;
inline constexpr VirtualKey VK_F1 = 0x70;
inline constexpr VirtualKey VK_F24 = 0x87;
inline constexpr VirtualKey VK_LSHIFT = 0xA0;
inline constexpr VirtualKey VK_RSHIFT = 0xA1;
inline constexpr VirtualKey VK_LCONTROL = 0xA2;
inline constexpr VirtualKey VK_RCONTROL = 0xA3;
inline constexpr VirtualKey VK_LMENU = 0xA4;
inline constexpr VirtualKey VK_RMENU = 0xA5;
inline constexpr VirtualKey VK_OEM_1 = 0xBA;
inline constexpr VirtualKey VK_OEM_PLUS = 0xBB;
inline constexpr VirtualKey VK_OEM_COMMA = 0xBC;
inline constexpr VirtualKey VK_OEM_MINUS = 0xBD;
inline constexpr VirtualKey VK_OEM_PERIOD = 0xBE;
inline constexpr VirtualKey VK_OEM_2 = 0xBF;
inline constexpr VirtualKey VK_OEM_3 = 0xC0;
inline constexpr VirtualKey VK_OEM_4 = 0xDB;
inline constexpr VirtualKey VK_OEM_5 = 0xDC;
inline constexpr VirtualKey VK_OEM_6 = 0xDD;
inline constexpr VirtualKey VK_OEM_7 = 0xDE;
inline constexpr VirtualKey VK_OEM_102 = 0xE2;

// The function key Fn for n from 1 to 24.
constexpr VirtualKey function_key(unsigned n) {
  return VK_F1 + (n - 1);
}

}  // namespace quillet::keyboard
