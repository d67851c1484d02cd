/*
 * Wraps the handler so that its exception becomes a logged pass-through instead of leaving the
 * hook callback.
 */
#include "keyboard/hook/hook_event.h"

#include "core/log.h"

namespace quillet::keyboard {

std::optional<platform::HookEvent> on_hook_event(const HookCaptures& captures,
                                                 const platform::HookEvent& event) {
  bool failed = false;
  std::optional<platform::HookEvent> answer;
  {
    auto state = captures.state->write();
    if (state.was_abandoned()) {
      core::log_err(core::LogTag::keyboard_hook, "State mutex was poisoned, recovering...");
    }
    try {
      answer = captures.handler(captures.app, event, *state, captures.flags);
    } catch (...) {
      // The failure's own text may carry typed text; it is not logged.
      failed = true;
    }
  }
  if (failed) {
    core::log_err(core::LogTag::keyboard_hook, "Panic in event handler: Any { .. }");
    // `answer` is still empty here and would swallow the event. The handler worked on a copy, so
    // `event` is unchanged.
    return event;
  }
  return answer;
}

}  // namespace quillet::keyboard
