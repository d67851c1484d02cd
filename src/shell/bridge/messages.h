// The bridge's messages as JSON texts.
// Page → native: {"t":"invoke","id":N,"cmd":"<name>","args":{...}} and
//   {"t":"emit","name":"<event>","payload":<JSON>,"to":"<label>"} ("to" only for
//   one window).
// Native → page: {"t":"reply","id":N,"ok":true|false,"v":<JSON>} and
//   {"t":"event","name":"<event>","payload":<JSON or null>}; a call whose
//   message could not be read far enough to find its id fails with
//   {"t":"reply","id":null,"ok":false,"v":"<error text>"}.
//
// A page's message takes at most kMaxMessageBytes, in every shell (the
// pages' bridge.js holds the same figure and sends nothing larger).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json_value.h"
#include "core/result.h"

namespace quillet::shell::bridge {

inline constexpr std::size_t kMaxMessageBytes = 64 * 1024 * 1024;

// "Message too large for the bridge: <size> bytes, at most 67108864".
std::string too_large_text(std::size_t size);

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

// Reads a page's message; fails with a text on anything else ("Invalid bridge
// message: " and the reason, the JSON reader's text for a text it refuses).
core::Result<PageMessage> parse_page_message(std::string_view text);

// `value_json` is a JSON text (a failure's is a JSON string).
std::string reply_message(std::uint64_t id, bool ok, std::string_view value_json);
// The failure of a call whose id is not known.
std::string unmatched_failure(std::string_view error_json);
// `payload_json` is a JSON text; none sends null.
std::string event_message(std::string_view name, std::optional<std::string_view> payload_json);

}  // namespace quillet::shell::bridge
