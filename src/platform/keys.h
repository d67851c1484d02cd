// Key vocabulary of the desktop: virtual-key codes (the `vkCode` of the low-level
// keyboard hook), the flags of synthesized keyboard input and the bits of a key's
// state. Names follow the system's own constants, in lower case (vk::back is VK_BACK).
#pragma once

#include <cstdint>

namespace quillet::platform {

using VirtualKey = std::uint32_t;

namespace vk {
inline constexpr VirtualKey lbutton = 0x01;
inline constexpr VirtualKey rbutton = 0x02;
inline constexpr VirtualKey mbutton = 0x04;
inline constexpr VirtualKey back = 0x08;
inline constexpr VirtualKey tab = 0x09;
inline constexpr VirtualKey return_key = 0x0D;  // VK_RETURN
inline constexpr VirtualKey shift = 0x10;
inline constexpr VirtualKey control = 0x11;
inline constexpr VirtualKey menu = 0x12;
inline constexpr VirtualKey capital = 0x14;
inline constexpr VirtualKey escape = 0x1B;
inline constexpr VirtualKey space = 0x20;
inline constexpr VirtualKey prior = 0x21;
inline constexpr VirtualKey next = 0x22;
inline constexpr VirtualKey end = 0x23;
inline constexpr VirtualKey home = 0x24;
inline constexpr VirtualKey left = 0x25;
inline constexpr VirtualKey up = 0x26;
inline constexpr VirtualKey right = 0x27;
inline constexpr VirtualKey down = 0x28;
inline constexpr VirtualKey insert = 0x2D;
inline constexpr VirtualKey delete_key = 0x2E;  // VK_DELETE
inline constexpr VirtualKey lwin = 0x5B;
inline constexpr VirtualKey rwin = 0x5C;
inline constexpr VirtualKey numpad0 = 0x60;
inline constexpr VirtualKey numpad9 = 0x69;
inline constexpr VirtualKey f1 = 0x70;
inline constexpr VirtualKey f24 = 0x87;
inline constexpr VirtualKey lshift = 0xA0;
inline constexpr VirtualKey rshift = 0xA1;
inline constexpr VirtualKey lcontrol = 0xA2;
inline constexpr VirtualKey rcontrol = 0xA3;
inline constexpr VirtualKey lmenu = 0xA4;
inline constexpr VirtualKey rmenu = 0xA5;
inline constexpr VirtualKey oem_1 = 0xBA;
inline constexpr VirtualKey oem_plus = 0xBB;
inline constexpr VirtualKey oem_comma = 0xBC;
inline constexpr VirtualKey oem_minus = 0xBD;
inline constexpr VirtualKey oem_period = 0xBE;
inline constexpr VirtualKey oem_2 = 0xBF;
inline constexpr VirtualKey oem_3 = 0xC0;
inline constexpr VirtualKey oem_4 = 0xDB;
inline constexpr VirtualKey oem_5 = 0xDC;
inline constexpr VirtualKey oem_6 = 0xDD;
inline constexpr VirtualKey oem_7 = 0xDE;
inline constexpr VirtualKey oem_102 = 0xE2;
inline constexpr VirtualKey packet = 0xE7;  // carries a KEYEVENTF_UNICODE character

// Function key F1 to F24 by its number.
constexpr VirtualKey function_key(int number) {
  return f1 + static_cast<VirtualKey>(number - 1);
}
// Letter and digit keys share their code with the upper-case ASCII character ('A' is 0x41).
constexpr VirtualKey letter(char upper) {
  return static_cast<VirtualKey>(upper);
}
constexpr VirtualKey digit(char d) {
  return static_cast<VirtualKey>(d);
}
}  // namespace vk

// Flags of a synthesized keyboard record (KEYEVENTF_*).
namespace keyeventf {
inline constexpr std::uint32_t extendedkey = 0x0001;
inline constexpr std::uint32_t keyup = 0x0002;
inline constexpr std::uint32_t unicode = 0x0004;
inline constexpr std::uint32_t scancode = 0x0008;
}  // namespace keyeventf

// Flags of a synthesized mouse record (MOUSEEVENTF_*).
namespace mouseeventf {
inline constexpr std::uint32_t move = 0x0001;
inline constexpr std::uint32_t leftdown = 0x0002;
inline constexpr std::uint32_t leftup = 0x0004;
inline constexpr std::uint32_t rightdown = 0x0008;
inline constexpr std::uint32_t rightup = 0x0010;
inline constexpr std::uint32_t middledown = 0x0020;
inline constexpr std::uint32_t middleup = 0x0040;
inline constexpr std::uint32_t wheel = 0x0800;
inline constexpr std::uint32_t hwheel = 0x1000;
inline constexpr std::uint32_t absolute = 0x8000;
}  // namespace mouseeventf

// Bits of a GetKeyState answer: the key is down / the key's toggle (Caps Lock) is on.
inline constexpr std::uint16_t key_state_down = 0x8000;
inline constexpr std::uint16_t key_state_toggled = 0x0001;

}  // namespace quillet::platform
