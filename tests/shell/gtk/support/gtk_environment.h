// What the GTK shell's tests run on: an Xvfb, a session bus and a home folder
// of their own (the environment points GTK, WebKit and the programs the test
// starts at them), and the GLib main loop run by hand until something holds.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "support/x_server.h"

namespace quillet::testing_support {

class GtkEnvironment {
 public:
  // Nothing, with the reason in `error`, when it cannot be had here.
  static std::unique_ptr<GtkEnvironment> start(std::string& error);
  ~GtkEnvironment();

  const std::string& display() const { return server_->display(); }

 private:
  std::unique_ptr<XvfbServer> server_;
  std::string home_;
};

// With xdotool on the display: presses the left button at `from`, calls
// `pressed` (the page's drag region would ask to start dragging then), moves
// the pointer to `to` in steps and lets go once `arrived` holds (or after 5 s);
// the main loop runs meanwhile. A window manager under load may begin the
// move after the last motion, so the pointer is nudged by a pixel and back
// while the button waits. False when xdotool failed.
bool drag_with_left_button(const std::string& display, std::pair<int, int> from,
                           std::pair<int, int> to, const std::function<void()>& pressed,
                           const std::function<bool()>& arrived);

// Runs the main loop until the check holds or the time is up.
bool pump_until(const std::function<bool()>& check,
                std::chrono::milliseconds limit = std::chrono::seconds(20));
void pump_for(std::chrono::milliseconds time);

}  // namespace quillet::testing_support
