/*
 * Runs a callback on one thread whenever waiting_ is set; one mutex guards the three flags, and
 * one condition variable wakes both the worker and the callers of wait_idle.
 */
#include "keyboard/suggestions/latest_request_worker.h"

#include <utility>

#include "core/log.h"
#include "core/stack_wipe.h"

namespace quillet::keyboard {

LatestRequestWorker::LatestRequestWorker(std::function<void()> run)
    : run_(std::move(run)), thread_([this] { loop(); }) {}

LatestRequestWorker::~LatestRequestWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void LatestRequestWorker::request() {
  {
    std::lock_guard lock(mutex_);
    waiting_ = true;
  }
  changed_.notify_all();
}

void LatestRequestWorker::wait_idle() {
  std::unique_lock lock(mutex_);
  // Stopping ends the wait too, since a dropped request leaves waiting_ set for good.
  changed_.wait(lock, [this] { return stopping_ || (!waiting_ && !running_); });
}

void LatestRequestWorker::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || waiting_; });
    if (stopping_) return;
    // Cleared before the run, so that a request made during it sets the flag again and earns
    // another run.
    waiting_ = false;
    running_ = true;
    lock.unlock();
    try {
      run_();
    } catch (...) {
      core::log_err(core::LogTag::keyboard_hook, "A worker run failed");
    }
    // A run reads what the user typed, passwords too.
    core::wipe_stack_below();
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
}

}  // namespace quillet::keyboard
