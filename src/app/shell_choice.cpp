#include "app/shell_choice.h"

#include <algorithm>

#include "app/shell_services.h"
#include "core/log.h"
#include "shell/loopback/loopback_shell.h"

namespace quillet::app {

std::unique_ptr<shell::loopback::LoopbackShell> loopback_shell(
    const std::vector<std::string>& args) {
  if (std::find(args.begin(), args.end(), kLoopbackUiOption) != args.end()) {
    const ShellServices services = shell_services();
    core::log_out(
        core::LogTag::startup,
        "Pages served on 127.0.0.1 for a browser; typing reaches only the simulated desktop");
    auto shell = std::make_unique<shell::loopback::LoopbackShell>(services.builtins);
    services.attach(*shell);
    return shell;
  }
  return nullptr;
}

}  // namespace quillet::app
