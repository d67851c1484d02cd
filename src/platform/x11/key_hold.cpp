#include "platform/x11/key_hold.h"

#include <algorithm>

namespace quillet::platform::x11 {
namespace {

thread_local int callback_depth = 0;

}  // namespace

void KeyHold::set_wake(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

KeyHold::CallbackScope::CallbackScope() {
  ++callback_depth;
}

KeyHold::CallbackScope::~CallbackScope() {
  --callback_depth;
}

bool KeyHold::in_callback() {
  return callback_depth > 0;
}

std::uint64_t KeyHold::worker_started() {
  std::lock_guard lock(mutex_);
  if (!active_) {
    active_ = true;
    awaiting_fetch_ = false;
    started_ = Clock::now();
    ++generation_;
  }
  ++workers_;
  return generation_;
}

void KeyHold::worker_ended(std::uint64_t hold) {
  {
    std::lock_guard lock(mutex_);
    if (!active_ || hold != generation_ || workers_ == 0) return;
    if (--workers_ == 0) workers_ended_ = Clock::now();
  }
  wake();
}

void KeyHold::clipboard_published() {
  std::lock_guard lock(mutex_);
  if (workers_ > 0) awaiting_fetch_ = true;
}

void KeyHold::clipboard_delivered() {
  {
    std::lock_guard lock(mutex_);
    if (!awaiting_fetch_) return;
    awaiting_fetch_ = false;
  }
  wake();
}

bool KeyHold::holding(Clock::time_point now, Clock::time_point* next_check) {
  std::lock_guard lock(mutex_);
  if (!active_) return false;
  Clock::time_point end = started_ + hold_limit;
  if (workers_ == 0) {
    if (awaiting_fetch_) end = std::min(end, workers_ended_ + fetch_limit);
    if (!awaiting_fetch_ || now >= end) {
      active_ = false;
      awaiting_fetch_ = false;
      return false;
    }
  }
  if (now >= end) {
    // Too long: the keys go on, and this hold's workers hold nothing more.
    active_ = false;
    awaiting_fetch_ = false;
    workers_ = 0;
    return false;
  }
  if (next_check) *next_check = end;
  return true;
}

void KeyHold::wake() {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    wake = wake_;
  }
  if (wake) wake();
}

void KeyHoldExecutor::spawn(std::function<void()> work) {
  if (!KeyHold::in_callback()) {
    threads_.spawn(std::move(work));
    return;
  }
  const std::uint64_t generation = hold_->worker_started();
  threads_.spawn([hold = hold_, generation, work = std::move(work)] {
    struct Ended {
      KeyHold& hold;
      std::uint64_t generation;
      ~Ended() { hold.worker_ended(generation); }
    } ended{*hold, generation};
    work();
  });
}

}  // namespace quillet::platform::x11
