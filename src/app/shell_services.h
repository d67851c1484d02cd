// What the program gives every shell for the pages' built-in commands: its
// name and version, the process restart, the main window's close
// (main_window_close.h), and the updater (the build's manifest
// address and signing key, the running program's file as the one an install
// replaces). The updater sends its progress to the shell's windows, and a
// restart ends the shell's main loop, once attached to the shell.
#pragma once

#include <memory>

#include "shell/bridge/builtins.h"
#include "shell/shell.h"

namespace quillet::shell::updater {
class UpdaterService;
}

namespace quillet::app {

struct ShellServices {
  shell::bridge::BuiltinServices builtins{};
  std::shared_ptr<shell::updater::UpdaterService> updater{};

  // Lets the updater and the restart reach the shell.
  void attach(shell::Shell& shell) const;
};

ShellServices shell_services();

}  // namespace quillet::app
