// Reading an X window's properties as the window manager and the compositor
// see them, from a connection of the test's own to the display in DISPLAY.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillet::testing_support {

// The property's 32-bit items; empty when the window has no such property.
std::vector<std::uint32_t> window_cardinals(std::uintptr_t window, const std::string& property);
// The root window of the display's default screen.
std::uintptr_t root_window();
// The names of the atoms the property lists.
std::vector<std::string> window_atom_names(std::uintptr_t window, const std::string& property);

}  // namespace quillet::testing_support
