#include "core/clock.h"

#include <algorithm>
#include <thread>

namespace quillet::core {

using std::chrono::nanoseconds;

UtcTime SystemClock::utc_now() {
  // The system time in 100 ns ticks.
  const auto now = std::chrono::time_point_cast<nanoseconds>(std::chrono::system_clock::now());
  return std::chrono::floor<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(now);
}

MonotonicTime SystemClock::monotonic_now() {
  return std::chrono::time_point_cast<nanoseconds>(std::chrono::steady_clock::now());
}

void SystemClock::sleep(nanoseconds duration) {
  std::this_thread::sleep_for(duration);
}

VirtualClock::VirtualClock(UtcTime start) : utc_(start) {}

UtcTime VirtualClock::utc_now() {
  std::lock_guard lock(mutex_);
  return utc_;
}

MonotonicTime VirtualClock::monotonic_now() {
  std::lock_guard lock(mutex_);
  return monotonic_;
}

void VirtualClock::sleep(nanoseconds duration) {
  // A negative wait returns at once, as it does on the real clock.
  duration = std::max(duration, nanoseconds(0));
  {
    std::lock_guard lock(mutex_);
    slept_ += duration;
  }
  move_by(duration);
}

void VirtualClock::advance(nanoseconds duration) {
  move_by(duration);
}

void VirtualClock::move_by(nanoseconds duration) {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto due = actions_.begin();
    if (due == actions_.end() || due->first > monotonic_ + duration) break;
    const nanoseconds step = std::max(due->first - monotonic_, nanoseconds(0));
    utc_ += step;
    monotonic_ += step;
    duration -= step;
    std::function<void()> action = std::move(due->second);
    actions_.erase(due);
    lock.unlock();
    action();
    lock.lock();
  }
  utc_ += duration;
  monotonic_ += duration;
}

void VirtualClock::run_at(MonotonicTime at, std::function<void()> action) {
  std::lock_guard lock(mutex_);
  actions_.emplace(at, std::move(action));
}

std::size_t VirtualClock::scheduled() const {
  std::lock_guard lock(mutex_);
  return actions_.size();
}

void VirtualClock::set_utc(UtcTime time) {
  std::lock_guard lock(mutex_);
  utc_ = time;
}

nanoseconds VirtualClock::slept() const {
  std::lock_guard lock(mutex_);
  return slept_;
}

}  // namespace quillet::core
