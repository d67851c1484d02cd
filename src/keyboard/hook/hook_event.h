// The hook callback: every keyboard and mouse event of the hook thread goes
// through `on_hook_event`, which runs the event handler under the hook-state
// lock and answers whether the event goes on or is swallowed.
//
// The handler is plugged in as a `HookHandler`. A handler that fails (throws)
// never swallows an event: the event passes on unchanged and one line is
// logged without the failure's own text; the next event is handled normally.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "keyboard/hook/hook_state.h"
#include "keyboard/shared/recovering_lock.h"
#include "keyboard/shared/shared_flag.h"
#include "platform/input_hook.h"
#include "shell/app_handle.h"

namespace quillet::keyboard {

// Handles one event on the hook thread; returns the event to pass it on, or
// nothing to swallow it. It receives its own copy of the event.
using HookHandler = std::function<std::optional<platform::HookEvent>(
    const std::shared_ptr<shell::AppHandle>& app, platform::HookEvent event, HookState& state,
    const HookFlags& flags)>;

using SharedHookState = std::shared_ptr<RecoveringLock<HookState>>;

// What the hook callback holds for its whole life.
struct HookCaptures {
  std::shared_ptr<shell::AppHandle> app;
  SharedHookState state = std::make_shared<RecoveringLock<HookState>>();
  HookFlags flags;
  HookHandler handler;
};

std::optional<platform::HookEvent> on_hook_event(const HookCaptures& captures,
                                                 const platform::HookEvent& event);

}  // namespace quillet::keyboard
