// One call of a program command by a page, as the shell hands it to the
// program's command handler: the command's name, its argument payload (a parsed
// JSON value, or raw bytes), the calling window's label and the reply channel.
//
// The reply channel takes one answer: success with a JSON text, or failure with
// a JSON text (the program's failures are JSON strings holding the error text).
// Later answers are ignored. A handler that does not know the name returns false
// without answering; the shell then fails the call with
// "Command <name> not found".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/json_value.h"

namespace quillet::shell {

class CommandReply {
 public:
  virtual ~CommandReply() = default;
  virtual void resolve(std::string json) = 0;
  virtual void reject(std::string json) = 0;
};

using CommandPayload = std::variant<core::json::Value, std::vector<std::uint8_t>>;

struct CommandCall {
  std::string command{};
  CommandPayload payload{};
  std::string window{};
  std::shared_ptr<CommandReply> reply{};
};

// Answers the call and returns true when the command is the program's.
using CommandHandler = std::function<bool(CommandCall&)>;

// What every shell does with a page's call: hands it to the handler and, when
// the handler does not take it, fails it with "Command <name> not found".
void deliver_command_call(const CommandHandler& handler, CommandCall call);

// The text of that failure, and the JSON string that carries a failure's text.
std::string command_not_found_text(std::string_view name);
std::string json_string(std::string_view text);

}  // namespace quillet::shell
