// The program's options. "--loopback-ui" picks the loopback shell (see
// shell_choice.h). The two that only print: "--help" prints the usage text and
// "--version" the program's name and version; such a launch ends at once
// without starting Quillet or reaching a running instance. Any other launch
// starts it (or hands over to the instance that runs).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillet::app {

inline constexpr const char* kLoopbackUiOption = "--loopback-ui";
inline constexpr const char* kHelpOption = "--help";
inline constexpr const char* kVersionOption = "--version";

// The text to print (ending with a line end) for the first of the two options
// among the arguments; nothing when neither is there.
std::optional<std::string> printed_answer(const std::vector<std::string>& args);

}  // namespace quillet::app
