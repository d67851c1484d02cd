// The program's commands, in the order in which a call's name is compared
// with them: each name with where its body runs, on the main thread inside the
// shell's loop or as a task on the worker pool. This is the one list of command
// names; the command families add the bodies (see dispatcher.h).
#pragma once

#include <span>
#include <string_view>

namespace quillet::commands {

enum class CommandRuns { main, task };

struct CommandName {
  std::string_view name;
  CommandRuns runs;
};

std::span<const CommandName> command_table();

// The entry whose name equals `name` byte for byte, or null.
const CommandName* find_command(std::string_view name);

}  // namespace quillet::commands
