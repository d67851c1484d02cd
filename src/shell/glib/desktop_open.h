// Opens an address with the desktop's handler for its scheme (the default
// browser, mail or telephone program). Callers check the address first
// (bridge::is_openable_address). What a handler that the desktop file starts
// writes goes to /dev/null, not into our log.
#pragma once

#include <string>

#include "core/result.h"

namespace quillet::shell::glib {

core::Status open_with_desktop(const std::string& address);

}  // namespace quillet::shell::glib
