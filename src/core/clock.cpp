/*
 * Implements the real clock and the virtual one. The base class builds the local time from utc_now
 * and utc_offset, which a subclass may override. SystemClock asks chrono and the C library.
 * VirtualClock keeps its times and scheduled actions under one mutex; sleep and advance both go
 * through move_by, which steps from one due action to the next and runs each with the mutex
 * released.
 */
#include "core/clock.h"

#include <algorithm>
#include <ctime>
#include <thread>

namespace quillet::core {

using std::chrono::microseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

seconds Clock::utc_offset(UtcTime) {
  return seconds(0);
}

LocalTime Clock::local_now() {
  const UtcTime now = utc_now();
  const seconds offset = utc_offset(now);
  return {std::chrono::local_time<nanoseconds>((now + offset).time_since_epoch()), offset};
}

UtcTime SystemClock::utc_now() {
  // The system time in 100 ns ticks.
  const auto now = std::chrono::time_point_cast<nanoseconds>(std::chrono::system_clock::now());
  // Rounds down to a whole tick: 1,234,567 ns becomes 1,234,500 ns.
  return std::chrono::floor<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(now);
}

seconds SystemClock::utc_offset(UtcTime time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(time));
  std::tm local{};
#ifdef _WIN32
  // The two functions take their arguments in opposite order and signal failure differently. A
  // time that cannot be converted is treated as UTC.
  if (localtime_s(&local, &t) != 0) return seconds(0);
#else
  if (localtime_r(&t, &local) == nullptr) return seconds(0);
#endif
  // The local fields read as if they were UTC, less the UTC time itself.
  using namespace std::chrono;
  const sys_days day = year(local.tm_year + 1900) / month(static_cast<unsigned>(local.tm_mon + 1)) /
                       static_cast<unsigned>(local.tm_mday);
  // For 12:00 UTC in a zone two hours ahead, the local fields say 14:00; read as UTC and less
  // 12:00, that gives 7200 seconds.
  const sys_seconds as_utc =
      day + hours(local.tm_hour) + minutes(local.tm_min) + seconds(local.tm_sec);
  return as_utc - sys_seconds(seconds(t));
}

MonotonicTime SystemClock::monotonic_now() {
  return std::chrono::time_point_cast<nanoseconds>(std::chrono::steady_clock::now());
}

void SystemClock::sleep(nanoseconds duration) {
  std::this_thread::sleep_for(duration);
}

void SystemClock::sleep_until(MonotonicTime deadline) {
  // More than the system's usual lateness in waking a sleeper (about 0.2 ms).
  constexpr nanoseconds kAwake = microseconds(500);
  // With 2 ms left, this sleeps 1.5 ms and yields for the rest; with 0.5 ms or less it only
  // yields.
  const nanoseconds left = deadline - monotonic_now();
  if (left > kAwake) std::this_thread::sleep_for(left - kAwake);
  while (monotonic_now() < deadline) std::this_thread::yield();
}

VirtualClock::VirtualClock(UtcTime start) : utc_(start) {}

UtcTime VirtualClock::utc_now() {
  std::lock_guard lock(mutex_);
  return utc_;
}

seconds VirtualClock::utc_offset(UtcTime) {
  std::lock_guard lock(mutex_);
  return utc_offset_;
}

MonotonicTime VirtualClock::monotonic_now() {
  std::lock_guard lock(mutex_);
  return monotonic_;
}

void VirtualClock::sleep(nanoseconds duration) {
  // A negative wait returns at once, as it does on the real clock.
  duration = std::max(duration, nanoseconds(0));
  {
    // This lock must end before move_by, which takes the same non-recursive mutex.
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
    // An overdue action gives a negative difference; the clamp runs it without moving time back.
    const nanoseconds step = std::max(due->first - monotonic_, nanoseconds(0));
    utc_ += step;
    monotonic_ += step;
    duration -= step;
    // Taken out of the map before unlocking, so that no other thread or nested advance runs it
    // again. The action may itself use the clock, hence the release, and may schedule more, hence
    // the fresh begin() each round.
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

void VirtualClock::set_utc_offset(seconds offset) {
  std::lock_guard lock(mutex_);
  utc_offset_ = offset;
}

nanoseconds VirtualClock::slept() const {
  std::lock_guard lock(mutex_);
  return slept_;
}

}  // namespace quillet::core
