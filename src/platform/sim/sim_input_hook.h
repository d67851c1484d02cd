// The program's low-level hooks on the simulated desktop. The desktop passes
// every keyboard and mouse event through dispatch(). While the installing thread
// waits in wait_message(), events from other threads are handed to it and their
// sender waits for its answer, as the system does; otherwise (a test driving the
// desktop without a hook thread, or the hook thread itself) the callback runs on
// the calling thread. The callback must not synthesize input itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/input_hook.h"

namespace quillet::platform::sim {

class SimInputHook final : public InputHook {
 public:
  void set_callback(HookCallback callback) override;
  SysStatus install_keyboard_hook() override;
  SysStatus install_mouse_hook() override;
  void wait_message() override;

  // Answers the event: the event to pass on, or nothing when swallowed. Events
  // of a kind whose hook is not installed pass unchanged.
  std::optional<HookEvent> dispatch(const HookEvent& event);
  // Posts a message to the hook thread: its wait_message() returns.
  void post_message();
  // Makes the next installs fail with these system error codes (0: succeed).
  void refuse_keyboard_hook(std::uint32_t code);
  void refuse_mouse_hook(std::uint32_t code);
  bool keyboard_hook_installed() const;
  bool mouse_hook_installed() const;

 private:
  struct Job {
    HookEvent event{};
    std::optional<HookEvent> answer{};
    bool done = false;
  };

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  HookCallback callback_;
  bool keyboard_ = false;
  bool mouse_ = false;
  std::uint32_t refuse_keyboard_ = 0;
  std::uint32_t refuse_mouse_ = 0;
  std::optional<std::thread::id> owner_;
  bool waiting_ = false;
  int posted_ = 0;
  std::deque<Job*> jobs_;
};

}  // namespace quillet::platform::sim
