/*
 * Holds a window purely as data: nothing is drawn, and the calls only edit or read one
 * VirtualWindowState. The setters hand a small lambda to change(), which applies it under the
 * mutex and then, with the mutex free, writes the log line and reports a newly gained focus. The
 * getters go through state(), which copies the whole state under the same mutex.
 */
#include "shell/loopback/virtual_window.h"

#include <utility>

namespace quillet::shell::loopback {
namespace {

constexpr PhysicalSize kScreen{1920, 1080};

}  // namespace

VirtualWindow::VirtualWindow(const WindowConfig& config, ActionLog log,
                             std::function<void()> focus_gained)
    : label_(config.label),
      takes_focus_(config.takes_focus),
      log_(std::move(log)),
      focus_gained_(std::move(focus_gained)) {
  state_.size = {config.width, config.height};
  state_.always_on_top = config.always_on_top;
  // The cast comes before the halving, so an oversized window gets a negative position: a 1000 x
  // 700 window lands at (460, 190), while a width of 2000 gives -80 / 2 = -40.
  if (config.centered) {
    state_.position = {static_cast<std::int32_t>(kScreen.width - config.width) / 2,
                       static_cast<std::int32_t>(kScreen.height - config.height) / 2};
  }
}

// The log and the focus callback run after the lock is let go, because either may read this window
// again and the mutex is not recursive. The status is success whatever the change did.
template <class Change>
core::Status VirtualWindow::change(const std::string& action, Change&& apply) {
  bool gained = false;
  {
    const std::lock_guard lock(mutex_);
    const bool had_focus = state_.focused;
    apply(state_);
    // Only the step from unfocused to focused counts, so focusing a window that already has the
    // focus logs the action but runs no callback.
    gained = !had_focus && state_.focused;
  }
  log_(label_ + "." + action);
  if (gained && focus_gained_) focus_gained_();
  return {};
}

core::Status VirtualWindow::show() {
  return change("show", [this](VirtualWindowState& s) {
    s.visible = true;
    // A window configured not to take the focus becomes visible and keeps its focus flag as it
    // was.
    if (takes_focus_) s.focused = true;
  });
}

core::Status VirtualWindow::hide() {
  return change("hide", [](VirtualWindowState& s) {
    s.visible = false;
    s.focused = false;
  });
}

void VirtualWindow::lose_focus() {
  (void)change("lose_focus", [](VirtualWindowState& s) { s.focused = false; });
}

core::Status VirtualWindow::set_focus() {
  return change("set_focus", [](VirtualWindowState& s) { s.focused = true; });
}

core::Result<bool> VirtualWindow::is_visible() {
  return state().visible;
}
core::Result<bool> VirtualWindow::is_focused() {
  return state().focused;
}

core::Status VirtualWindow::set_position(PhysicalPosition position) {
  return change(
      "set_position(" + std::to_string(position.x) + ", " + std::to_string(position.y) + ")",
      [position](VirtualWindowState& s) { s.position = position; });
}

core::Result<PhysicalPosition> VirtualWindow::outer_position() {
  return state().position;
}
core::Result<PhysicalSize> VirtualWindow::outer_size() {
  return state().size;
}

core::Status VirtualWindow::set_always_on_top(bool on_top) {
  return change(on_top ? "set_always_on_top(true)" : "set_always_on_top(false)",
                [on_top](VirtualWindowState& s) { s.always_on_top = on_top; });
}

core::Status VirtualWindow::center() {
  return change("center", [](VirtualWindowState& s) {
    s.position = {static_cast<std::int32_t>(kScreen.width - s.size.width) / 2,
                  static_cast<std::int32_t>(kScreen.height - s.size.height) / 2};
  });
}

core::Result<platform::WindowHandle> VirtualWindow::native_handle() {
  return core::Error("The loopback shell's windows have no native handle");
}

core::Status VirtualWindow::minimize() {
  return change("minimize", [](VirtualWindowState& s) {
    s.minimized = true;
    // Unminimizing does not undo this: the focus returns only through show() or set_focus().
    s.focused = false;
  });
}

core::Status VirtualWindow::unminimize() {
  return change("unminimize", [](VirtualWindowState& s) { s.minimized = false; });
}

core::Result<bool> VirtualWindow::is_minimized() {
  return state().minimized;
}

core::Status VirtualWindow::set_size(PhysicalSize size) {
  // The position stays as it is, so a centered window is off center after a resize until center()
  // is called again.
  return change("set_size(" + std::to_string(size.width) + ", " + std::to_string(size.height) + ")",
                [size](VirtualWindowState& s) { s.size = size; });
}

core::Status VirtualWindow::start_dragging() {
  return change("start_dragging", [](VirtualWindowState&) {});
}

void VirtualWindow::on_window_event(WindowEventHandler handler) {
  const std::lock_guard lock(mutex_);
  handlers_.push_back(std::move(handler));
}

// Each call is its own snapshot; two getters in a row may straddle a change made by another
// thread.
VirtualWindowState VirtualWindow::state() const {
  const std::lock_guard lock(mutex_);
  return state_;
}

}  // namespace quillet::shell::loopback
