// The loopback shell, when the arguments ask for it with "--loopback-ui": it
// serves the pages on 127.0.0.1 for a browser.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "shell/loopback/loopback_shell.h"

namespace quillet::app {

// Nothing when the arguments do not ask for it.
std::unique_ptr<shell::loopback::LoopbackShell> loopback_shell(
    const std::vector<std::string>& args);

}  // namespace quillet::app
