/*
 * Backs the argument templates of the header: it finds an argument's JSON value, words the
 * argument errors and turns a body's result into text.
 */
#include "commands/command_args.h"

#include <variant>

namespace quillet::commands::detail {

core::Error argument_error(const CommandInput& input, std::string_view key,
                           std::string_view cause) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += input.command;
  text += "`: ";
  text += cause;
  return core::Error(std::move(text));
}

// The pointer leads into the input's payload, so it must not be used after the payload is gone.
core::Result<const core::json::Value*> argument_value(const CommandInput& input,
                                                      std::string_view key) {
  const auto* object = std::get_if<core::json::Value>(&input.payload);
  if (object == nullptr) {
    return argument_error(input, key,
                          "command " + std::string(input.command) + " expected a value for key " +
                              std::string(key) + " but the IPC call used a bytes payload");
  }
  // A JSON payload of another kind, such as an array, counts as having no keys: a required
  // argument is then reported missing and an optional one reads as none.
  if (object->kind() != core::json::Kind::object) return nullptr;
  const core::json::Value* last = nullptr;
  for (const core::json::Member& member : object->members()) {
    // The scan goes on after a match: {"id":1,"id":2} gives 2.
    if (member.key == key) last = &member.value;
  }
  return last;
}

core::Result<std::string> reply_text(CommandReplyJson reply) {
  if (!reply) return reply.error();
  return core::to_compact(*reply);
}

}  // namespace quillet::commands::detail
