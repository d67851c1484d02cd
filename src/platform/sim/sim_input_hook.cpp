/*
 * Simulates low-level input hooks by handing each dispatched event to one callback, which returns
 * the event to pass on or nothing to swallow it. While a message loop runs, events from threads
 * other than the one that last installed a hook are queued as jobs, and the sender blocks until
 * the loop has answered. Otherwise the callback runs directly on the sender's thread. Either way
 * the answer is checked against the declared swallow set. One mutex guards the shared state, and
 * one condition variable wakes both the loop and the waiting senders.
 */
#include "platform/sim/sim_input_hook.h"

#include <utility>

namespace quillet::platform::sim {
namespace {

bool is_key_event(const HookEvent& event) {
  return event.kind == HookEventKind::key_press || event.kind == HookEventKind::key_release;
}

}  // namespace

void SimInputHook::set_callback(HookCallback callback) {
  std::lock_guard lock(mutex_);
  callback_ = std::move(callback);
}

SysStatus SimInputHook::install_keyboard_hook() {
  std::lock_guard lock(mutex_);
  // A nonzero code refuses the install and leaves an earlier installation and its owner thread as
  // they were; zero lets it succeed.
  if (refuse_keyboard_ != 0) return SystemError{refuse_keyboard_, "The hook was refused."};
  keyboard_ = true;
  owner_ = std::this_thread::get_id();
  return {};
}

SysStatus SimInputHook::install_mouse_hook() {
  std::lock_guard lock(mutex_);
  if (refuse_mouse_ != 0) return SystemError{refuse_mouse_, "The hook was refused."};
  mouse_ = true;
  owner_ = std::this_thread::get_id();
  return {};
}

void SimInputHook::declare_swallowable(SwallowSet set) {
  std::lock_guard lock(mutex_);
  declared_ = std::move(set);
}

// Jobs go before posted messages, and quit counts only when both are used up: with two posts and a
// quit pending, taken_ rises by two before the loop ends.
void SimInputHook::run_message_loop() {
  std::unique_lock lock(mutex_);
  waiting_ = true;
  for (;;) {
    changed_.wait(lock, [&] { return quit_ || posted_ > 0 || !jobs_.empty(); });
    if (!jobs_.empty()) {
      Job* job = jobs_.front();
      jobs_.pop_front();
      const HookCallback callback = callback_;
      // The callback runs unlocked because it may call back into this object, and the mutex is not
      // recursive. The job lives on the sender's stack and stays valid because the sender waits
      // for done.
      lock.unlock();
      std::optional<HookEvent> answer = callback ? callback(job->event) : job->event;
      lock.lock();
      job->answer = std::move(answer);
      job->done = true;
      changed_.notify_all();
      continue;
    }
    if (posted_ > 0) {
      --posted_;
      ++taken_;
      changed_.notify_all();
      continue;
    }
    // Clearing the flag lets the loop be run again; a quit posted before the loop starts still
    // ends it.
    quit_ = false;
    break;
  }
  waiting_ = false;
  changed_.notify_all();
}

// Locks the mutex itself, so callers must have released it. A swallow outside the declared set is
// recorded and the event passes after all.
std::optional<HookEvent> SimInputHook::checked(const HookEvent& event,
                                               std::optional<HookEvent> answer,
                                               const SwallowSet& declared,
                                               const ModifierSet& modifiers) {
  if (answer || declared.allows(event, modifiers)) return answer;
  std::lock_guard lock(mutex_);
  refused_.push_back(event);
  return event;
}

std::optional<HookEvent> SimInputHook::dispatch(const HookEvent& event,
                                                const ModifierSet& modifiers) {
  std::unique_lock lock(mutex_);
  const bool hooked = is_key_event(event) ? keyboard_ : mouse_;
  if (!hooked || !callback_) return event;
  // What may be swallowed is what was declared when the event came.
  const SwallowSet declared = declared_;
  // An event sent from the owner thread, such as from inside the callback, must not be queued:
  // that thread would wait for itself.
  if (waiting_ && owner_ != std::this_thread::get_id()) {
    Job job{event, std::nullopt, false};
    jobs_.push_back(&job);
    changed_.notify_all();
    changed_.wait(lock, [&] { return job.done || !waiting_; });
    if (!job.done) {
      // The hook thread's loop ended before it took the event: the event passes.
      std::erase(jobs_, &job);
      return event;
    }
    std::optional<HookEvent> answer = std::move(job.answer);
    lock.unlock();
    return checked(event, std::move(answer), declared, modifiers);
  }
  const HookCallback callback = callback_;
  lock.unlock();
  return checked(event, callback(event), declared, modifiers);
}

void SimInputHook::post_message() {
  std::lock_guard lock(mutex_);
  ++posted_;
  changed_.notify_all();
}

void SimInputHook::post_quit() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  changed_.notify_all();
}

// Affects later installs only; a hook already installed stays.
void SimInputHook::refuse_keyboard_hook(std::uint32_t code) {
  std::lock_guard lock(mutex_);
  refuse_keyboard_ = code;
}

void SimInputHook::refuse_mouse_hook(std::uint32_t code) {
  std::lock_guard lock(mutex_);
  refuse_mouse_ = code;
}

bool SimInputHook::keyboard_hook_installed() const {
  std::lock_guard lock(mutex_);
  return keyboard_;
}

bool SimInputHook::mouse_hook_installed() const {
  std::lock_guard lock(mutex_);
  return mouse_;
}

int SimInputHook::messages_taken() const {
  std::lock_guard lock(mutex_);
  return taken_;
}

SwallowSet SimInputHook::declared() const {
  std::lock_guard lock(mutex_);
  return declared_;
}

std::vector<HookEvent> SimInputHook::refused_swallows() const {
  std::lock_guard lock(mutex_);
  return refused_;
}

}  // namespace quillet::platform::sim
