// The shell that shows the program's windows on the display. Until the display
// shell is built in, a shell that only logs: its windows are never shown.
#pragma once

#include <memory>

#include "shell/shell.h"

namespace quillet::app {

std::unique_ptr<shell::Shell> display_shell();

}  // namespace quillet::app
