#include "shell/command_call.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "core/json_text_writer.h"

namespace quillet::shell {

void deliver_command_call(const CommandHandler& handler, CommandCall call) {
  const std::shared_ptr<CommandReply> reply = call.reply;
  const std::string name = call.command;
  if (handler && handler(call)) return;
  if (reply) reply->reject(json_string(command_not_found_text(name)));
}

std::string command_not_found_text(std::string_view name) {
  std::string text = "Command ";
  text += name;
  text += " not found";
  return text;
}

std::string json_string(std::string_view text) {
  // The common case, valid UTF-8, through the fast writer (the same text as
  // nlohmann's dump): a page message of thousands of entries is megabytes.
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  core::json::TextWriter<std::string> writer(out, /*indented=*/false);
  writer.string(text);
  if (!writer.failed()) return out;
  // Error texts may quote bytes that are not UTF-8 (paths, system messages):
  // those become U+FFFD rather than failing the answer.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quillet::shell
