/*
 * Translates between JSON texts and the bridge's message types. parse_page_message() checks size,
 * syntax, object, type and then the fields of that type, and stops at the first failure with an
 * error text. The functions after it build the outgoing texts by joining strings; values they
 * receive as JSON are inserted unparsed, so callers must pass valid JSON. No state is kept between
 * calls.
 */
#include "shell/bridge/messages.h"

#include <nlohmann/json.hpp>

#include "core/json_parse.h"
#include "core/unicode.h"
#include "shell/app_handle.h"
#include "shell/command_call.h"

namespace quillet::shell::bridge {
namespace {

// The reader quotes what it read last, which can be a whole long string.
constexpr std::size_t kMostOfReaderText = 512;

core::Error bad(std::string text) {
  return core::Error("Invalid bridge message: " + text);
}

// A reader text of up to 512 bytes is kept whole; a longer one is cut and ends in "...", so a huge
// string in the message does not come back in the error.
core::Error unreadable(std::string_view reader_text) {
  if (reader_text.size() <= kMostOfReaderText) return bad(std::string(reader_text));
  const std::size_t cut = core::next_char_boundary(reader_text, kMostOfReaderText);
  return bad(std::string(reader_text.substr(0, cut)) + "...");
}

// Null for a missing key or another type. The pointer leads into `message` and is valid only as
// long as that value lives.
const std::string* string_member(const core::json::Value& message, std::string_view key) {
  const core::json::Value* value = message.find(key);
  return value && value->kind() == core::json::Kind::string ? &value->as_string() : nullptr;
}

}  // namespace

std::string too_large_text(std::size_t size) {
  return "Message too large for the bridge: " + std::to_string(size) + " bytes, at most " +
         std::to_string(kMaxMessageBytes);
}

core::Result<PageMessage> parse_page_message(std::string_view text) {
  // Checked before parsing, so no work goes into an oversized text. Exactly 67108864 bytes still
  // pass.
  if (text.size() > kMaxMessageBytes) return core::Error(too_large_text(text.size()));
  core::Result<core::json::Value> parsed = core::json::parse(text);
  if (!parsed) return unreadable(parsed.error().text());
  const core::json::Value& message = *parsed;
  if (message.kind() != core::json::Kind::object) return bad("not an object");
  const std::string* type = string_member(message, "t");
  if (!type) return bad("no type");

  if (*type == "invoke") {
    const core::json::Value* id = message.find("id");
    if (!id) return bad("no id");
    // Tested before as_u64() is called below, which needs a non-negative integer.
    if (id->kind() != core::json::Kind::integer || id->is_negative()) {
      return bad("the id is not a whole number of 0 or more");
    }
    const std::string* command = string_member(message, "cmd");
    if (!command || command->empty()) return bad("no command");
    // Missing and null args both become an empty object. Other values are kept as they are, so
    // args need not be an object.
    InvokeMessage invoke{id->as_u64(), *command, core::json::Value(core::json::Object{})};
    if (const core::json::Value* args = message.find("args"); args && !args->is_null()) {
      invoke.args = *args;
    }
    return PageMessage(std::move(invoke));
  }
  if (*type == "emit") {
    const std::string* name = string_member(message, "name");
    if (!name || !is_valid_event_name(*name)) return bad("invalid event name");
    EmitMessage emit{*name, "null", std::nullopt};
    if (const core::json::Value* payload = message.find("payload")) {
      emit.payload = core::json::to_ordered_json(*payload).dump();
    }
    if (const core::json::Value* to = message.find("to"); to && !to->is_null()) {
      // A missing or null target means every window. Another type is an error, so that a malformed
      // target does not turn into a broadcast.
      if (to->kind() != core::json::Kind::string) return bad("invalid target");
      emit.target = to->as_string();
    }
    return PageMessage(std::move(emit));
  }
  return bad("unknown type");
}

// With id 7, ok true and value 3 the text is {"t":"reply","id":7,"ok":true,"v":3}.
std::string reply_message(std::uint64_t id, bool ok, std::string_view value_json) {
  std::string text = "{\"t\":\"reply\",\"id\":" + std::to_string(id) + ",\"ok\":";
  text += ok ? "true" : "false";
  text += ",\"v\":";
  // An empty value would leave nothing after "v": and break the JSON, so it is sent as null.
  text += value_json.empty() ? "null" : value_json;
  text += '}';
  return text;
}

std::string unmatched_failure(std::string_view error_json) {
  return "{\"t\":\"reply\",\"id\":null,\"ok\":false,\"v\":" + std::string(error_json) + '}';
}

// The name is plain text and is quoted and escaped here, while the payload is already JSON and
// goes in unchanged.
std::string event_message(std::string_view name, std::optional<std::string_view> payload_json) {
  std::string text = "{\"t\":\"event\",\"name\":" + json_string(name) + ",\"payload\":";
  text += payload_json ? *payload_json : "null";
  text += '}';
  return text;
}

}  // namespace quillet::shell::bridge
