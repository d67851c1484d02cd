// The simulated desktop as the host of the recording application's windows:
// each label becomes a hidden desktop window without an application (a
// webview), so a shown and focused window of the program takes the keyboard
// from the editor behind it. "popup" never takes the focus by a click.
#pragma once

#include "platform/sim/sim_desktop.h"
#include "shell/sim/recording_app.h"

namespace quillet::testing_support {

class SimWindowHost final : public shell::sim::WindowHost {
 public:
  explicit SimWindowHost(platform::sim::SimDesktop& desktop) : desktop_(desktop) {}

  platform::WindowHandle add(std::string_view label, const shell::sim::WindowState& state) override;
  void show(platform::WindowHandle window) override;
  void hide(platform::WindowHandle window) override;
  void focus(platform::WindowHandle window) override;
  bool has_focus(platform::WindowHandle window) override;
  void place(platform::WindowHandle window, shell::PhysicalPosition position,
             shell::PhysicalSize size) override;
  void set_topmost(platform::WindowHandle window, bool topmost) override;

 private:
  platform::sim::SimDesktop& desktop_;
};

}  // namespace quillet::testing_support
