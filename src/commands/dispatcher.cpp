/*
 * Connects page calls to command bodies. Families fill the map through add, and handle then looks
 * up each call, runs its body on the calling thread or the task pool, and passes the result to
 * answer.
 */
#include "commands/dispatcher.h"

#include <stdexcept>
#include <utility>

#include "commands/command_table.h"
#include "core/executor.h"
#include "shell/app_handle.h"

namespace quillet::commands {
namespace {

void answer(shell::CommandReply& reply, core::Result<std::string> result) {
  if (result) {
    reply.resolve(std::move(result).value());
  } else {
    // The error is plain text and is encoded here, while a successful result is already JSON.
    reply.reject(shell::json_string(result.error().text()));
  }
}

}  // namespace

Dispatcher::Dispatcher(CommandContext& context, core::Executor& tasks)
    : context_(context), tasks_(tasks) {}

void Dispatcher::add(std::string_view name, CommandBody body) {
  if (find_command(name) == nullptr) {
    throw std::logic_error("not a command of the table: " + std::string(name));
  }
  if (!bodies_.emplace(std::string(name), std::move(body)).second) {
    throw std::logic_error("command body added twice: " + std::string(name));
  }
}

bool Dispatcher::has_body(std::string_view name) const {
  return bodies_.contains(name);
}

bool Dispatcher::handle(shell::CommandCall& call) {
  const CommandName* command = find_command(call.command);
  if (command == nullptr) return false;
  const auto found = bodies_.find(command->name);
  // The call has not been moved from yet, so the caller gets it back intact with false.
  if (found == bodies_.end()) return false;
  const CommandBody& body = found->second;

  if (command->runs == CommandRuns::main) {
    core::Result<std::string> result = body(context_, CommandInput{call.command, call.payload});
    if (call.reply) answer(*call.reply, std::move(result));
    return true;
  }

  // The task owns the call, so the command name and payload that the body sees live until it ends.
  tasks_.spawn([this, body, call = std::move(call)]() mutable {
    core::Result<std::string> result = body(context_, CommandInput{call.command, call.payload});
    // Without a reply object the body has still run; only its result is dropped.
    if (!call.reply) return;
    context_.app->post([reply = std::move(call.reply), result = std::move(result)]() mutable {
      answer(*reply, std::move(result));
    });
  });
  return true;
}

}  // namespace quillet::commands
