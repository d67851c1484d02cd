/*
 * Prepares the callback and its captures, then installs the hooks and stays in the message loop.
 * The callback is set before either hook is installed, so the first event already finds its
 * handler. Every way out after that point clears the callback again.
 */
#include "keyboard/hook/hook_thread.h"

#include <string>
#include <string_view>
#include <utility>

#include "core/log.h"
#include "keyboard/hook/access_bridge_probe.h"

namespace quillet::keyboard {

namespace {

// With code 5 and kind "KeyHookError" the line ends in "KeyHookError(5)".
void log_listener_error(std::string_view kind, const platform::SystemError& error) {
  std::string message = "Error starting keyboard listener: ";
  message += kind;
  message += '(' + std::to_string(error.code) + ')';
  core::log_err(core::LogTag::keyboard_hook, message);
}

// Hands the callback, and with it its captures, back when the thread ends.
class CallbackRelease {
 public:
  explicit CallbackRelease(platform::InputHook& hook) : hook_(hook) {}
  CallbackRelease(const CallbackRelease&) = delete;
  CallbackRelease& operator=(const CallbackRelease&) = delete;
  ~CallbackRelease() { hook_.set_callback({}); }

 private:
  platform::InputHook& hook_;
};

}  // namespace

void run_keyboard_hook(std::shared_ptr<shell::AppHandle> app, HookThreadParts parts) {
  core::log_out(core::LogTag::keyboard_hook, "Starting global keyboard listener...");
  report_access_bridge(parts.desktop.programs());

  HookCaptures captures;
  captures.app = app;
  captures.handler = std::move(parts.handler);

  // An empty function would throw when called, so no worker is started for it. The worker owns the
  // moved function and its own share of `app`, and so does not depend on this function's locals.
  if (parts.init_caps_lock_indicator) {
    parts.executor.spawn(
        [init = std::move(parts.init_caps_lock_indicator), app]() mutable { init(app); });
  }

  platform::InputHook& hook = parts.desktop.hook();
  hook.set_callback([captures = std::move(captures)](const platform::HookEvent& event) {
    return on_hook_event(captures, event);
  });
  // Declared before the installs so that both early returns, as well as the loop's end, run its
  // destructor.
  const CallbackRelease release(hook);

  if (const platform::SysStatus installed = hook.install_keyboard_hook(); !installed) {
    log_listener_error("KeyHookError", installed.error());
    return;
  }
  if (const platform::SysStatus installed = hook.install_mouse_hook(); !installed) {
    log_listener_error("MouseHookError", installed.error());
    return;
  }
  hook.run_message_loop();
}

}  // namespace quillet::keyboard
