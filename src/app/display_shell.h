// The shell that shows the program's windows on the X display: GTK windows
// with WebKit views.
#pragma once

#include <memory>

#include "shell/shell.h"

namespace quillet::app {

// Nothing when GTK cannot start on the display (the reason logged).
std::unique_ptr<shell::Shell> display_shell();

}  // namespace quillet::app
