// keyboard/context_menu, the Alt+right-click context menu and the captures it
// starts (a selection or a page taken into a new entry, captures.h), with the
// services they ask for (capture_services.h). It may use keyboard/shared and
// the areas below the typing engine; the power-user group starts it.
//
// The Alt+right-click context menu: shows the window "context-menu" at the
// mouse (inside the work area of its monitor), remembers the window that was in front and where the
// click was (the captures go back there), and tells the page which window that was with
// "show-context-menu" {`window_title`, `window_class`}. Lines go to standard
// output with the "[ContextMenu] " tag.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "keyboard/context_menu/capture_services.h"

namespace quillet::keyboard {

inline constexpr std::string_view kShowContextMenuEvent = "show-context-menu";

// The payload of "show-context-menu" (compact JSON, both keys always there).
core::Result<std::string> write_context_menu_data(const std::string& window_title,
                                                  const std::string& window_class);

// A mouse coordinate as a 32-bit integer: saturating, not-a-number as 0.
std::int32_t mouse_coordinate(double value);

// Worker body for an Alt+right click at the mouse position over `source`
// (the foreground window; empty when there was none).
void show_custom_context_menu(const CaptureServices& services, double mouse_x, double mouse_y,
                              platform::WindowHandle source);

// Brings the window of the last context menu to the front.
void restore_original_window_focus(const CaptureServices& services);

}  // namespace quillet::keyboard
