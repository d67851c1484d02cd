/*
 * Writes a genius trigger as JSON and emits it; ordered_json keeps keys as inserted, so the order
 * of the assignments is the order the page receives.
 */
#include "genius/trigger_event.h"

#include <nlohmann/json.hpp>

#include "core/json_write.h"

namespace quillet::genius {

core::Result<std::string> write_genius_trigger_event(const GeniusTriggerEvent& event) {
  nlohmann::ordered_json json;
  json["snippet"] = storage::serialize_genius_snippet(event.snippet);
  json["parsed"] = storage::serialize_parsed_template(event.parsed);
  json["caret_x"] = event.caret_x;
  json["caret_y"] = event.caret_y;
  json["chars_to_delete"] = event.chars_to_delete;
  return core::to_compact(json);
}

core::Status emit_genius_triggered(shell::AppHandle& app, const GeniusTriggerEvent& event) {
  auto payload = write_genius_trigger_event(event);
  // A payload that cannot be written ends here with its error, and nothing is emitted.
  if (!payload) return payload.error();
  return app.emit(kGeniusTriggeredEvent, *payload);
}

}  // namespace quillet::genius
