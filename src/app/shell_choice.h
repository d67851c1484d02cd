// Picks the shell the program runs on from its arguments: "--loopback-ui"
// serves the pages on 127.0.0.1 for a browser; otherwise the simulated shell,
// which shows nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace quillet::app {

inline constexpr const char* kLoopbackUiOption = "--loopback-ui";

std::unique_ptr<shell::Shell> choose_shell(const std::vector<std::string>& args);

}  // namespace quillet::app
