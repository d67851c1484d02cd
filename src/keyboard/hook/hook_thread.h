// The hook thread: `run_keyboard_hook` is the body of the one thread that owns
// the global low-level keyboard and mouse hooks for the whole run.
//
// It writes the start-up lines, creates the hook state and the shared flags,
// starts the caps-lock indicator's start-up worker, installs `on_hook_event`
// as the hook callback, installs the keyboard hook and then the mouse hook,
// and runs the thread's message loop while the hooks deliver events. It
// returns when a hook cannot be installed (after one error line carrying the
// system error code) or when the message loop ends; a thread message that is
// not the loop's end does not end it.
#pragma once

#include <functional>
#include <memory>

#include "core/executor.h"
#include "keyboard/hook/hook_event.h"
#include "platform/desktop.h"
#include "shell/app_handle.h"

namespace quillet::keyboard {

struct HookThreadParts {
  platform::Desktop& desktop;
  // Starts the detached workers of the hook thread.
  core::Executor& executor;
  // The event handler the callback runs for every event.
  HookHandler handler;
  // The caps-lock indicator's start-up work, run on a worker of its own; may
  // be empty.
  std::function<void(std::shared_ptr<shell::AppHandle>)> init_caps_lock_indicator;
};

void run_keyboard_hook(std::shared_ptr<shell::AppHandle> app, HookThreadParts parts);

}  // namespace quillet::keyboard
