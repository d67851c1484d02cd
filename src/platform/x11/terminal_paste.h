// The terminal emulators that take no paste from Ctrl+V (to them it is a key
// for the program they run: a shell's line editor takes it as "insert the next
// key literally"), by window class, WM_CLASS's class part compared without
// regard to case. Most paste the clipboard with Ctrl+Shift+V; xterm and rxvt
// paste it from no key by default, and get the text typed. Every other window
// takes Ctrl+V. The README lists this table.
#pragma once

#include <string_view>

#include "platform/window_system.h"

namespace quillet::platform::x11 {

PasteKeys paste_keys_of_class(std::string_view window_class);

}  // namespace quillet::platform::x11
