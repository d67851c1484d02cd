/*
 * Adapts the window operations of the recording application to calls on one simulated desktop. The
 * handle add() returns is what the other methods take, and the window state itself lives in the
 * desktop, so this class keeps nothing but the reference.
 */
#include "support/sim_window_host.h"

#include "platform/utf16.h"

namespace quillet::testing_support {
namespace {

// Turns a corner and a size into the two corners the desktop works with: position (10, 20) with
// size 300 x 200 gives {10, 20, 310, 220}.
platform::Rect rect_of(shell::PhysicalPosition position, shell::PhysicalSize size) {
  return {position.x, position.y, position.x + static_cast<std::int32_t>(size.width),
          position.y + static_cast<std::int32_t>(size.height)};
}

}  // namespace

platform::WindowHandle SimWindowHost::add(std::string_view label,
                                          const shell::sim::WindowState& state) {
  // The label becomes the title, and only the exact label "popup" sets no_activate.
  return desktop_.open_window({.class_name = u"QuilletWebview",
                               .title = platform::utf8_to_utf16(label),
                               .rect = rect_of(state.position, state.size),
                               .client_offset = {0, 0},
                               .visible = false,
                               .topmost = state.always_on_top,
                               .no_activate = label == "popup"},
                              nullptr, false);
}

void SimWindowHost::show(platform::WindowHandle window) {
  desktop_.show_window(window, false);
}

void SimWindowHost::hide(platform::WindowHandle window) {
  desktop_.hide_window(window);
}

// The result is dropped here; a caller learns whether the window got the focus from has_focus(),
// which compares it with the desktop's foreground window.
void SimWindowHost::focus(platform::WindowHandle window) {
  (void)desktop_.set_foreground_window(window);
}

bool SimWindowHost::has_focus(platform::WindowHandle window) {
  return desktop_.foreground_window() == window;
}

void SimWindowHost::place(platform::WindowHandle window, shell::PhysicalPosition position,
                          shell::PhysicalSize size) {
  desktop_.place_window(window, rect_of(position, size));
}

void SimWindowHost::set_topmost(platform::WindowHandle window, bool topmost) {
  desktop_.set_topmost(window, topmost);
}

}  // namespace quillet::testing_support
