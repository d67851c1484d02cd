// Small rules the typing engine follows when it asks about windows.
//
// A window's title is read into a buffer of 512 UTF-16 units and its class
// name into one of 256, and what the call returned is decoded to UTF-8 with
// ill-formed units replaced (an empty text when there is nothing). A yes/no
// question to a shell window that fails counts as no.
#pragma once

#include <cstddef>
#include <string>

#include "core/result.h"
#include "platform/window_system.h"

namespace quillet::keyboard {

inline constexpr std::size_t kWindowTitleUnits = 512;
inline constexpr std::size_t kWindowClassUnits = 256;

std::string window_title(platform::WindowSystem& windows, platform::WindowHandle window);
std::string window_class_name(platform::WindowSystem& windows, platform::WindowHandle window);

// The answer of a visibility or focus query; an error counts as false.
inline bool holds(const core::Result<bool>& answer) {
  return answer.ok() && answer.value();
}

}  // namespace quillet::keyboard
