#include "app/shell_choice.h"

#include <algorithm>

#include "app/app_config.h"
#include "core/log.h"
#include "shell/sim/sim_shell.h"

namespace quillet::app {

std::unique_ptr<shell::loopback::LoopbackShell> loopback_shell(
    const std::vector<std::string>& args) {
  if (std::find(args.begin(), args.end(), kLoopbackUiOption) != args.end()) {
    const AppConfig config = app_config();
    shell::bridge::BuiltinServices services;
    services.app_name = config.product_name;
    services.app_version = config.version;
    core::log_out(
        core::LogTag::startup,
        "Pages served on 127.0.0.1 for a browser; typing reaches only the simulated desktop");
    return std::make_unique<shell::loopback::LoopbackShell>(std::move(services));
  }
  return nullptr;
}

}  // namespace quillet::app
