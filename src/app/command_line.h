// The program's command line. "--loopback-ui" picks the loopback shell (see
// shell_choice.h). Two options only print: "--help" (or "-h") the usage text
// and "--version" the program's name and version; such a launch ends at once
// with status 0, without starting Quillet or reaching a running instance. Any
// other argument is a usage error: the launch says which on standard error
// and ends with status 2, starting nothing. A launch with none of these starts
// Quillet (or hands over to the instance that runs).
#pragma once

#include <string>
#include <vector>

namespace quillet::app {

inline constexpr const char* kLoopbackUiOption = "--loopback-ui";
inline constexpr const char* kHelpOption = "--help";
inline constexpr const char* kShortHelpOption = "-h";
inline constexpr const char* kVersionOption = "--version";
inline constexpr int kUsageErrorStatus = 2;

struct LaunchChoice {
  enum class Kind { start, print, usage_error };
  Kind kind = Kind::start;
  // What to print, ending with a line end: on standard output for `print`,
  // on standard error for `usage_error`; empty for `start`.
  std::string text{};
};

// A usage error for the first argument that is not an option of the program;
// else the text of the first printing option; else start.
LaunchChoice read_command_line(const std::vector<std::string>& args);

}  // namespace quillet::app
