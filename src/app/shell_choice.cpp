/*
 * Looks for one option among the arguments, and either builds a loopback shell with the program's
 * services attached or returns null.
 */
#include "app/shell_choice.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "app/page_address_line.h"
#include "app/shell_services.h"
#include "app/single_instance.h"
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
    auto shell = std::make_unique<shell::loopback::LoopbackShell>(
        services.builtins, [](std::string_view line) {
          const core::Result<std::filesystem::path> folder = this_instance_folder();
          // The address line is given the raw descriptor, so text still in stdio's buffer is
          // flushed first to keep the output in order. Without an instance folder an empty path is
          // passed.
          std::fflush(stdout);
          give_page_address_line(line, STDOUT_FILENO, folder ? *folder : std::filesystem::path(),
                                 display_key(std::getenv("DISPLAY")));
        });
    services.attach(*shell);
    return shell;
  }
  return nullptr;
}

}  // namespace quillet::app
