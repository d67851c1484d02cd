#include "app/command_line.h"

#include <fmt/format.h>

#include "commands/app_version.h"

namespace quillet::app {

std::optional<std::string> printed_answer(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == kVersionOption) {
      return fmt::format("Varnel Quillet {}\n", commands::app_version());
    }
    if (arg == kHelpOption) {
      return fmt::format(
          R"(Usage: quillet [{0}]
Quillet, a text expander. On an X11 display it works with the keys typed in any
application; without one it runs on a simulated desktop that sees no keys.
Launched again while it runs, it restarts the running Quillet with the options
that one was started with.

  {0}  serve the pages on 127.0.0.1 for a browser (the line QUILLET_UI
                 gives the address); typing reaches only the simulated desktop
  {1}         print this text and end
  {2}      print the version and end
)",
          kLoopbackUiOption, kHelpOption, kVersionOption);
    }
  }
  return std::nullopt;
}

}  // namespace quillet::app
