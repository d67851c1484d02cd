/*
 * Checks a launch's arguments in two passes and returns what to do, printing and ending nothing
 * itself. The first pass looks for an argument the program does not take, the second for one that
 * prints. An unknown argument therefore wins over a printing option wherever it stands: "--help
 * foo" is a usage error.
 */
#include "app/command_line.h"

#include <fmt/format.h>

#include <optional>

#include "commands/app_version.h"
#include "core/log.h"

namespace quillet::app {
namespace {

// The placeholders are numbered, so the order of the arguments after the text matters and one
// option can appear several times.
std::string usage_text() {
  return fmt::format(
      R"(Usage: quillet [{0}]
Quillet, a text expander for an X11 desktop: on the display that DISPLAY names
it works with the keys typed in any application. Without a display it needs
{0}.
Started again while it runs, it restarts the running Quillet with the options
that one was started with; when an edit in the main window is not saved, that
window comes forward and asks first.

  {0}  serve the pages on 127.0.0.1 for a browser (the line QUILLET_UI
                 gives the address); typing reaches only a simulated desktop
  {1}, {2}     print this text and end
  {3}      print the version and end

QUILLET_LOG=debug in the environment adds the detail of every key typed to the
log (standard output).
)",
      kLoopbackUiOption, kShortHelpOption, kHelpOption, kVersionOption);
}

// Empty both for the loopback option and for an unknown argument, so the caller must test the
// loopback option itself.
std::optional<std::string> printed_text(const std::string& arg) {
  if (arg == kVersionOption) {
    return fmt::format("Varnel Quillet {}\n", commands::app_version());
  }
  if (arg == kHelpOption || arg == kShortHelpOption) return usage_text();
  return std::nullopt;
}

}  // namespace

LaunchChoice read_command_line(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == kLoopbackUiOption || printed_text(arg)) continue;
    // A lone "-" counts as an unknown option, an empty argument as an unexpected one.
    const char* what = arg.starts_with('-') ? "unknown option" : "unexpected argument";
    return {LaunchChoice::Kind::usage_error,
            fmt::format("quillet: {} \"{}\"\nRun \"quillet {}\" for the options it takes.\n", what,
                        core::escaped_for_log(arg), kHelpOption)};
  }
  for (const std::string& arg : args) {
    if (std::optional<std::string> text = printed_text(arg)) {
      return {LaunchChoice::Kind::print, std::move(*text)};
    }
  }
  // The choice does not record the loopback option; display_backends reads it from the arguments
  // again.
  return {};
}

}  // namespace quillet::app
