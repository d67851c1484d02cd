// The event that opens the genius builder's form: "genius-snippet-triggered"
// with `GeniusTriggerEvent` {`snippet`, `parsed`, `caret_x`, `caret_y`,
// `chars_to_delete`} (compact JSON, keys in this order).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "shell/app_handle.h"
#include "storage/genius_snippet.h"
#include "storage/parsed_template.h"

namespace quillet::genius {

inline constexpr std::string_view kGeniusTriggeredEvent = "genius-snippet-triggered";

struct GeniusTriggerEvent {
  storage::GeniusSnippet snippet;
  storage::ParsedTemplate parsed;
  std::int32_t caret_x = 0;
  std::int32_t caret_y = 0;
  std::uint64_t chars_to_delete = 0;
};

core::Result<std::string> write_genius_trigger_event(const GeniusTriggerEvent& event);
// Emits the event to every window and the application's own listeners; fails
// when it cannot be written or emitted.
core::Status emit_genius_triggered(shell::AppHandle& app, const GeniusTriggerEvent& event);

}  // namespace quillet::genius
