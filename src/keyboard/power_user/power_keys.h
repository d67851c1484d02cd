// The key workers of the power-user keys and the keyboard inverter. Each is
// the body of one detached worker and counts itself in `simulating` while it
// sends, so that the hook does not take its keys for the user's.
//
// - press_backspace_key: Backspace in place of the backslash key.
// - press_enter_key: Enter in place of Caps Lock.
// - toggle_caps_lock: Shift+Caps Lock: releases both Shift keys, taps Caps
//   Lock, and 50 ms later brings the cursor indicator in line.
// - tap_key: the inverter's mirrored key, pressed and released 10 ms apart.
// - type_unicode_text: the inverter's "ñ" / "Ñ", as Unicode key events.
//
// The first three write one "[PowerUser] " line per key event to standard
// error ("... simulated OK" or "... FAILED: SimulateError"); the inverter's
// workers write nothing.
#pragma once

#include <string_view>

#include "keyboard/power_user/caps_lock_cursor.h"
#include "keyboard/power_user/power_user_services.h"

namespace quillet::keyboard {

void press_backspace_key(const PowerUserServices& services);
void press_enter_key(const PowerUserServices& services);
void toggle_caps_lock(const PowerUserServices& services, CapsLockCursor& cursor);
void tap_key(const PowerUserServices& services, platform::VirtualKey key);
// Each UTF-16 unit of the text as a key-down and key-up record with
// KEYEVENTF_UNICODE, sent at most 200 records per call (1 ms apart when the
// text needs more than one call); stops at the first short call.
void type_unicode_text(const PowerUserServices& services, std::string_view text);

}  // namespace quillet::keyboard
