// A window of the loopback shell: state only (the page shows in a browser tab,
// whatever the state says). Every change is written to the shell's action log;
// `focus_gained` runs after a change that gave the window the focus.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app_handle.h"
#include "shell/window_config.h"

namespace quillet::shell::loopback {

struct VirtualWindowState {
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  PhysicalPosition position{};
  PhysicalSize size{};
  bool always_on_top = false;
};

class VirtualWindow final : public AppWindow {
 public:
  using ActionLog = std::function<void(std::string action)>;

  VirtualWindow(const WindowConfig& config, ActionLog log, std::function<void()> focus_gained = {});

  std::string label() const override { return label_; }
  core::Status show() override;
  core::Status hide() override;
  core::Status set_focus() override;
  // Another program's window took the focus.
  void lose_focus();
  core::Result<bool> is_visible() override;
  core::Result<bool> is_focused() override;
  core::Status set_position(PhysicalPosition position) override;
  core::Result<PhysicalPosition> outer_position() override;
  core::Result<PhysicalSize> outer_size() override;
  core::Status set_always_on_top(bool on_top) override;
  core::Status center() override;
  core::Result<platform::WindowHandle> native_handle() override;
  core::Status minimize() override;
  core::Status unminimize() override;
  core::Result<bool> is_minimized() override;
  core::Status set_size(PhysicalSize size) override;
  // Logged only: the page's browser tab does not move.
  core::Status start_dragging() override;
  void on_window_event(WindowEventHandler handler) override;

  VirtualWindowState state() const;

 private:
  template <class Change>
  core::Status change(const std::string& action, Change&& apply);

  const std::string label_;
  const bool takes_focus_;
  ActionLog log_;
  std::function<void()> focus_gained_;
  mutable std::mutex mutex_;
  VirtualWindowState state_;
  std::vector<WindowEventHandler> handlers_;
};

}  // namespace quillet::shell::loopback
