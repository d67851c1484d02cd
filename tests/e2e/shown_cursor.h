// The cursor an X server shows now, as XFixes reads it back (in a file of its
// own: the X headers' macros clash with common names).
#pragma once

#include <string>

namespace quillet::testing_support {

// Whether most of its opaque pixels are red (the caps-lock indicator's cursors
// are red or red-tinted).
bool shown_cursor_is_red(const std::string& display);

}  // namespace quillet::testing_support
