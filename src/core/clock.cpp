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
  std::lock_guard lock(mutex_);
  slept_ += duration;
  utc_ += duration;
  monotonic_ += duration;
}

void VirtualClock::advance(nanoseconds duration) {
  std::lock_guard lock(mutex_);
  utc_ += duration;
  monotonic_ += duration;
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
