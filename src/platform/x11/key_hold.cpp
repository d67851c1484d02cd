/*
 * Tracks one hold of the user's keys behind a mutex, shared by worker threads and the hook. Each
 * hold has a generation number, which a worker receives at its start and hands back at its end, so
 * a late worker of an expired hold cannot disturb the next one. Events only wake the hook; the
 * hold is ended by the hook's question whether it still lasts.
 */
#include "platform/x11/key_hold.h"

#include <algorithm>

namespace quillet::platform::x11 {
void KeyHold::set_wake(std::function<void()> wake) {
  {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
  }
  taken_changed_.notify_all();
}

std::uint64_t KeyHold::worker_started() {
  bool began = false;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    // A worker that joins leaves `started_` alone, so the overall limit counts from the hold's
    // first worker.
    if (!active_) {
      active_ = true;
      awaiting_fetch_ = false;
      started_ = Clock::now();
      ++generation_;
      began = true;
    }
    ++workers_;
    generation = generation_;
  }
  // The hook may have let go of the keyboard (our own window has the focus).
  if (began) wake();
  return generation;
}

void KeyHold::keys_taken() {
  {
    std::lock_guard lock(mutex_);
    if (!active_ || taken_ == generation_) return;
    taken_ = generation_;
  }
  taken_changed_.notify_all();
}

void KeyHold::wait_until_taken(std::uint64_t hold, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  taken_changed_.wait_for(
      lock, limit, [&] { return !wake_ || taken_ >= hold || !active_ || generation_ != hold; });
}

void KeyHold::worker_ended(std::uint64_t hold) {
  {
    std::lock_guard lock(mutex_);
    // After an expiry the count is already zero, and a newer hold counts only its own workers.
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
    // With a start at 0 ms, workers ending at 300 wait for the fetch until 800, but those ending
    // at 1800 only until 2000.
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
  // Copied under the lock and called without it, so the function may call back into this object
  // without deadlock.
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    wake = wake_;
  }
  if (wake) wake();
}

void KeyHoldExecutor::spawn(std::function<void()> work) {
  // Runs on the caller's thread, so the hold is on before `spawn` returns.
  const std::uint64_t generation = hold_->worker_started();
  threads_.spawn([hold = hold_, generation, work = std::move(work)] {
    struct Ended {
      KeyHold& hold;
      std::uint64_t generation;
      ~Ended() { hold.worker_ended(generation); }
    } ended{*hold, generation};
    hold->wait_until_taken(generation, KeyHold::take_limit);
    work();
  });
}

}  // namespace quillet::platform::x11
