// The event that tells the pages an expansion happened: "expand-snippet" or
// "expand-template" with `ExpandEvent` {`snippet_id`, `content`,
// `chars_to_delete`} (compact JSON, keys in this order).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "shell/app_handle.h"

namespace quillet::expansion {

inline constexpr std::string_view kExpandSnippetEvent = "expand-snippet";
inline constexpr std::string_view kExpandTemplateEvent = "expand-template";

struct ExpandEvent {
  std::string snippet_id;
  std::string content;
  std::uint64_t chars_to_delete = 0;
};

core::Result<std::string> write_expand_event(const ExpandEvent& event);
// Emits the event to every window; fails when it cannot be written or emitted.
core::Status emit_expand_event(shell::AppHandle& app, std::string_view name,
                               const ExpandEvent& event);

}  // namespace quillet::expansion
