/*
 * Turns an expansion into JSON and emits it to the pages; a payload that cannot be written ends
 * the emit with its own error.
 */
#include "expansion/expand_event.h"

#include <nlohmann/json.hpp>

#include "core/json_write.h"

namespace quillet::expansion {

core::Result<std::string> write_expand_event(const ExpandEvent& event) {
  // The ordered type keeps insertion order, so these assignments fix the order of the keys.
  nlohmann::ordered_json json;
  json["snippet_id"] = event.snippet_id;
  json["content"] = event.content;
  json["chars_to_delete"] = event.chars_to_delete;
  return core::to_compact(json);
}

core::Status emit_expand_event(shell::AppHandle& app, std::string_view name,
                               const ExpandEvent& event) {
  auto payload = write_expand_event(event);
  if (!payload) return payload.error();
  return app.emit(name, *payload);
}

}  // namespace quillet::expansion
