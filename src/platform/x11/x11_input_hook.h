// The input hook on an X display. The RECORD extension shows every key and
// button event of every client's devices, our own XTest input included (told
// apart through `InjectedInput`); the text of a key press is decoded from its
// key code and state with the current layout and group (each event carries
// the server's time stamp). Recording cannot swallow, so the declared swallow
// set becomes synchronous passive grabs on the root window (passive_grabs.h):
// the keyboard (or pointer) stays frozen until the callback has answered, and
// the event is then replayed to its window or dropped; a dropped press ends
// the grab at once, so that our own input reaches the focused window while the
// key is still down. A grabbed press is handled once, from the grab, after
// every recorded event before it; the recording's copy of it is skipped. The
// whole keyboard is grabbed while it is declared, and while the user's keys
// are held; no key is grabbed while one of our own windows has the focus.
// Combinations that another program holds (a window manager's shortcuts) stay
// its; one line names them. A Caps Lock press that is swallowed or held leaves
// the lock as it was, and our own Caps Lock waits until it is put back.
//
// The hook's connections are used only by the thread that runs the message
// loop; `declare_swallowable` and `stop` may be called from any thread.
#pragma once

#include <memory>
#include <string>

#include "platform/input_hook.h"

namespace quillet::platform::x11 {

class InjectedInput;
class KeyHold;

class X11InputHook final : public InputHook {
 public:
  // Connects to the display ("" for DISPLAY); fails without RECORD or XKB.
  // With a `hold`, the user's keys wait while it lasts (see key_hold.h).
  static SysResult<std::unique_ptr<X11InputHook>> open(const std::string& display_name,
                                                       std::shared_ptr<InjectedInput> injected,
                                                       std::shared_ptr<KeyHold> hold = nullptr);
  ~X11InputHook() override;

  void set_callback(HookCallback callback) override;
  SysStatus install_keyboard_hook() override;
  SysStatus install_mouse_hook() override;
  void declare_swallowable(SwallowSet set) override;
  // Records until `stop`; then the grabs are released and the recording is
  // disabled and drained before it returns.
  void run_message_loop() override;
  // Ends the message loop and waits (up to a few seconds) until it has
  // returned; returns at once when no loop runs.
  void stop();

  struct Impl;

 private:
  explicit X11InputHook(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::platform::x11
