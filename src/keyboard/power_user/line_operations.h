// Line copy and cut: Ctrl+C and Ctrl+X with nothing selected take the whole
// current line, its line break included.
//
// In an edit control ("edit", or a class containing "richedit", case
// ignored) the worker talks to the control with the edit messages: with a
// selection it copies or cuts it; without one it selects the caret's line,
// copies or cuts it, and (for a copy) puts the caret back. Other windows get
// the same done with synthesized keys and the clipboard (line_keys.h).
//
// Both workers count themselves in `simulating`, clear the typed buffer and
// write "[PowerUser] Line copy handler result: {}" (or "Line cut") at the
// debug level.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "keyboard/power_user/power_user_services.h"
#include "platform/window_system.h"

namespace quillet::keyboard {

struct FocusedControl {
  platform::WindowHandle window{};
  std::string class_name;
};

// The focus window of the foreground window's thread (the foreground window
// itself when that thread names none), with its class name; none when there
// is no foreground window.
std::optional<FocusedControl> focused_control(platform::WindowSystem& windows);

bool is_edit_class(std::string_view class_name);

// Whether EM_GETSEL reports a start different from its end.
bool edit_has_selection(platform::WindowSystem& windows, platform::WindowHandle window);

// The line that holds the caret, in UTF-16 units: from just after the last
// line feed before the caret (or 0) to just after the first line feed at or
// after it (or the end of the text, or the caret when it lies beyond).
struct LineSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const LineSpan&, const LineSpan&) = default;
};
LineSpan current_line_span(std::u16string_view text, std::size_t caret);

// Selects the caret's line in the edit control; nothing for an empty text.
void select_current_line(platform::WindowSystem& windows, platform::WindowHandle window);

// The workers; their result as written to the log.
bool copy_current_line(const PowerUserServices& services);
bool cut_current_line(const PowerUserServices& services);

}  // namespace quillet::keyboard
