// The bridge's messages as JSON texts.
// Page → native: {"t":"invoke","id":N,"cmd":"<name>","args":{...}} and
//   {"t":"emit","name":"<event>","payload":<JSON>,"to":"<label>"} ("to" only for
//   one window).
// Native → page: {"t":"reply","id":N,"ok":true|false,"v":<JSON>} and
//   {"t":"event","name":"<event>","payload":<JSON or null>}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json_value.h"
#include "core/result.h"

namespace quillet::shell::bridge {

struct InvokeMessage {
  std::uint64_t id = 0;
  std::string command{};
  core::json::Value args{};
};

struct EmitMessage {
  std::string name{};
  // JSON text; "null" when the page sent no payload.
  std::string payload{};
  std::optional<std::string> target{};
};

using PageMessage = std::variant<InvokeMessage, EmitMessage>;

// Reads a page's message; fails with a text on anything else.
core::Result<PageMessage> parse_page_message(std::string_view text);

// `value_json` is a JSON text (a failure's is a JSON string).
std::string reply_message(std::uint64_t id, bool ok, std::string_view value_json);
// `payload_json` is a JSON text; none sends null.
std::string event_message(std::string_view name, std::optional<std::string_view> payload_json);

}  // namespace quillet::shell::bridge
