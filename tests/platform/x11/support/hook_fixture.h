// A test of the input hook against a real X client: the GTK text client with
// the focus, the hook and the synthesizer (sharing the notes of our own input
// and, when a test gives one, a key hold) running on a thread of the test's,
// every event the callback sees kept, and xdotool to type like a user.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/key_hold.h"
#include "platform/x11/support/text_client.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_input_hook.h"
#include "platform/x11/x11_input_synth.h"
#include "support/x_server.h"

namespace quillet::testing_support {

class HookTest : public XServerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the hook's loop; `hold`, if any, is the hook's key hold.
  void start_hook(std::shared_ptr<platform::x11::KeyHold> hold = nullptr);
  void stop_hook();
  // Returns once the hook's loop handles keys, its grabs in place: a Shift
  // typed by xdotool has come through. The events so far are forgotten.
  void wait_until_listening();
  void xdotool(std::vector<std::string> args);
  // The key presses seen so far, once `count` of them have come (or 5 s passed).
  std::vector<platform::HookEvent> presses(std::size_t count);

  std::unique_ptr<TextClient> client_;
  std::unique_ptr<platform::x11::X11Connection> connection_;
  std::unique_ptr<platform::x11::X11InputSynth> synth_;
  std::unique_ptr<platform::x11::X11InputHook> hook_;
  // Called on the hook thread for every event (the lock not held); true
  // swallows the event.
  std::function<bool(const platform::HookEvent&)> swallow_;
  // Called on the hook thread for every event before it is kept and answered.
  std::function<void(const platform::HookEvent&)> dwell_;

 private:
  std::thread hook_thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<platform::HookEvent> events_;
};

}  // namespace quillet::testing_support
