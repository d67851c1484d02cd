// Where the GTK shell's windows find their pages: the app's own URI scheme,
// "quillet://app/<page>?label=<window>", served from the pages inside the
// program. Every other address is foreign: windows never navigate to one.
#pragma once

#include <string>
#include <string_view>

namespace quillet::shell::gtk {

inline constexpr const char* kPageScheme = "quillet";
inline constexpr std::string_view kPageOrigin = "quillet://app";

// The address of the page for the window, e.g. "quillet://app/index.html?label=main".
std::string page_address(std::string_view page, std::string_view label);

// Whether the address is one of the app's own pages or files.
bool is_app_address(std::string_view address);

}  // namespace quillet::shell::gtk
