// The shell and desktop of this run, picked from the arguments and the
// environment: with "--loopback-ui" the loopback shell on the simulated desktop
// (typing reaches only that desktop); on the X display that DISPLAY names the
// X11 desktop and the display shell. Without either the program cannot run:
// that is said (Wayland alone, WAYLAND_DISPLAY without DISPLAY, is not
// supported) and the run ends, as it does when the display cannot be used.
// The X11 desktop adds its shutdown step (hook, grabs, clipboard).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shutdown_steps.h"
#include "platform/desktop.h"
#include "shell/shell.h"

namespace quillet::core {
class Executor;
}

namespace quillet::app {

struct DisplayBackends {
  std::unique_ptr<shell::Shell> shell;
  std::unique_ptr<platform::Desktop> desktop;
  // How a crashed run's system cursors are restored; none on the simulated desktop.
  std::vector<std::string> cursor_restorer{};
  // Where the typing engine starts its expansions, when the desktop has its
  // own executor for them (on X11 it holds the user's keys while their input
  // is on its way); none: the program's own.
  core::Executor* expansion_workers = nullptr;
  // Whether the desktop is the user's, whose typing the program sees; false
  // on the simulated one.
  bool typing_active = true;
  // The X display's name (DISPLAY); empty on the simulated desktop.
  std::string display{};
};

// The line that says why the X display cannot be used, naming it.
std::string cannot_use_display(const std::string& display, const platform::SystemError& error);

// Nothing when the program cannot run here (the reason logged).
std::optional<DisplayBackends> display_backends(const std::vector<std::string>& args,
                                                ShutdownSteps& steps);

}  // namespace quillet::app
