/*
 * Reads a window's title or class name with a fixed limit on UTF-16 units and converts the answer
 * to UTF-8 for the callers.
 */
#include "keyboard/shared/window_queries.h"

#include "platform/utf16.h"

namespace quillet::keyboard {

std::string window_title(platform::WindowSystem& windows, platform::WindowHandle window) {
  return platform::utf16_to_utf8(windows.window_text(window, kWindowTitleUnits));
}

std::string window_class_name(platform::WindowSystem& windows, platform::WindowHandle window) {
  return platform::utf16_to_utf8(windows.class_name(window, kWindowClassUnits));
}

}  // namespace quillet::keyboard
