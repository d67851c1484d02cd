// A text property of a display's root window, read on a connection of its own,
// for code that keeps the X headers out (their macros clash with common names).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::platform::x11 {

// The STRING property's bytes; nothing when the display or the property is missing.
std::optional<std::string> root_text_property(const std::string& display_name,
                                              std::string_view property);

}  // namespace quillet::platform::x11
