// Line copy and cut for windows that are not edit controls, done with
// synthesized keys once the user has let go of Ctrl and Shift (half a second
// at most): a Ctrl+C first finds out whether something is selected
// (the clipboard's sequence number moves only when the window copied); with a
// selection, a copy is done and a cut deletes it. Without one, the caret's
// line is selected with Home, Shift+End and Shift+Right and copied (the caret
// then goes back to the line's start) or cut. The clipboard is left as the
// window's copy made it. Both clear the typed buffer and report whether the
// window put something on the clipboard (waiting a quarter of a second for it).
#pragma once

#include "keyboard/power_user/power_user_services.h"

namespace quillet::keyboard {

bool copy_line_by_keys(const PowerUserServices& services);
bool cut_line_by_keys(const PowerUserServices& services);

}  // namespace quillet::keyboard
