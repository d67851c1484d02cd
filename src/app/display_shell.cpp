#include "app/display_shell.h"

#include "core/log.h"
#include "shell/sim/sim_shell.h"

namespace quillet::app {

std::unique_ptr<shell::Shell> display_shell() {
  core::log_out(core::LogTag::startup, "No display shell is built in: windows are not shown");
  return std::make_unique<shell::sim::SimShell>();
}

}  // namespace quillet::app
