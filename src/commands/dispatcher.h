// The command dispatcher: the shell's handler for every page call of a
// program command.
//
// A call's name is looked up in the command table (command_table.h) by exact
// byte equality. A name that is not there, or whose family has not added its
// body, is not taken: the shell fails the call with "Command <name> not found".
// A main command's body runs at once, on the calling (main) thread; a task
// command's call moves to the task pool, and its answer is posted back to the
// main loop. Each taken call is answered exactly once, with the body's JSON
// reply or its error text as a JSON string.
//
// Command families add their bodies from their own files (see
// command_families.h); a body reads its arguments with command_args.h.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "commands/command_context.h"
#include "core/result.h"
#include "shell/command_call.h"

namespace quillet::commands {

// What a body gets of the call.
struct CommandInput {
  std::string_view command;
  const shell::CommandPayload& payload;
};

// Answers the reply's JSON text, or the full error text.
using CommandBody = std::function<core::Result<std::string>(CommandContext&, const CommandInput&)>;

class Dispatcher {
 public:
  // `tasks` runs the task commands; it and the context outlive the dispatcher's
  // calls.
  Dispatcher(CommandContext& context, core::Executor& tasks);
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Adds the body of a command of the table. A name outside the table, or a
  // second body for a name, is a programming error (std::logic_error).
  void add(std::string_view name, CommandBody body);
  bool has_body(std::string_view name) const;

  // The shell's command handler (shell::CommandHandler).
  bool handle(shell::CommandCall& call);

 private:
  CommandContext& context_;
  core::Executor& tasks_;
  std::map<std::string, CommandBody, std::less<>> bodies_;
};

}  // namespace quillet::commands
