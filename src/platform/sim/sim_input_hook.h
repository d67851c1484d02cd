// The program's low-level hooks on the simulated desktop. The desktop passes
// every keyboard and mouse event through dispatch(). While the installing thread
// runs its message loop, events from other threads are handed to it and their
// sender waits for its answer, as the system does; otherwise (a test driving the
// desktop without a hook thread, or the hook thread itself) the callback runs on
// the calling thread. The callback must not synthesize input itself.
//
// Like a backend that swallows only what it grabbed, the simulated hook refuses
// a swallow outside the swallow set declared when the event came: the event
// passes on and the refusal is recorded, so a test sees a missing declaration.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/input_hook.h"

namespace quillet::platform::sim {

class SimInputHook final : public InputHook {
 public:
  void set_callback(HookCallback callback) override;
  SysStatus install_keyboard_hook() override;
  SysStatus install_mouse_hook() override;
  void declare_swallowable(SwallowSet set) override;
  void run_message_loop() override;

  // Answers the event: the event to pass on, or nothing when swallowed. Events
  // of a kind whose hook is not installed pass unchanged. `modifiers` are the
  // modifier keys down at the event, for the swallow-set test.
  std::optional<HookEvent> dispatch(const HookEvent& event, const ModifierSet& modifiers = {});
  // Posts a thread message to the hook thread; its message loop takes it and goes on.
  void post_message();
  // Posts the quit message: the hook thread's message loop ends.
  void post_quit();
  // Makes the next installs fail with these system error codes (0: succeed).
  void refuse_keyboard_hook(std::uint32_t code);
  void refuse_mouse_hook(std::uint32_t code);
  bool keyboard_hook_installed() const;
  bool mouse_hook_installed() const;
  // Thread messages the loop has taken so far.
  int messages_taken() const;
  SwallowSet declared() const;
  // Events the callback swallowed outside the declared set (they passed on).
  std::vector<HookEvent> refused_swallows() const;

 private:
  struct Job {
    HookEvent event{};
    std::optional<HookEvent> answer{};
    bool done = false;
  };

  std::optional<HookEvent> checked(const HookEvent& event, std::optional<HookEvent> answer,
                                   const SwallowSet& declared, const ModifierSet& modifiers);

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
  int taken_ = 0;
  bool quit_ = false;
  std::deque<Job*> jobs_;
  SwallowSet declared_;
  std::vector<HookEvent> refused_;
};

}  // namespace quillet::platform::sim
