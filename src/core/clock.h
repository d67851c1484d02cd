// The injected source of time.
//
// `Clock` gives the UTC time (in 100 ns ticks, as the system reports it), the
// local time with the zone's offset from UTC at that moment (daylight saving
// included), a monotonic time for measuring waits, and sleep. `SystemClock` is
// the real one; `VirtualClock` is for tests: time moves only when told, sleep
// advances it at once instead of waiting, and its zone has a fixed offset that
// the test sets. A virtual clock also runs actions scheduled at a virtual time
// when a sleep or an advance passes it (a simulated application that answers
// late). `CorrectedClock` reads another clock and adds the amount by which
// that one is known to be off (the program learns it from a service's clock).
// All are safe to use from several threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "core/rfc3339.h"

namespace quillet::core {

using MonotonicTime = std::chrono::time_point<std::chrono::steady_clock, std::chrono::nanoseconds>;

// A wall-clock time of the local zone and that zone's offset from UTC then
// (local = UTC + offset).
struct LocalTime {
  std::chrono::local_time<std::chrono::nanoseconds> time;
  std::chrono::seconds utc_offset;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual UtcTime utc_now() = 0;
  virtual MonotonicTime monotonic_now() = 0;
  virtual void sleep(std::chrono::nanoseconds duration) = 0;
  // Sleeps until `deadline` and returns as close after it as the clock can
  // (at once when it has passed).
  virtual void sleep_until(MonotonicTime deadline) {
    const std::chrono::nanoseconds left = deadline - monotonic_now();
    if (left > std::chrono::nanoseconds(0)) sleep(left);
  }
  // The local zone's offset from UTC at `time`; UTC itself (0) unless the
  // clock knows a zone.
  virtual std::chrono::seconds utc_offset(UtcTime time);

  // The current local time: one reading of utc_now with the offset then.
  LocalTime local_now();
};

class SystemClock final : public Clock {
 public:
  UtcTime utc_now() override;
  // The system's current time zone, as the C library reports it.
  std::chrono::seconds utc_offset(UtcTime time) override;
  MonotonicTime monotonic_now() override;
  void sleep(std::chrono::nanoseconds duration) override;
  // The system wakes a sleeper a fraction of a millisecond late, so the last
  // part of the wait is spent awake.
  void sleep_until(MonotonicTime deadline) override;
};

class CorrectedClock final : public Clock {
 public:
  // `base` must outlive the clock.
  explicit CorrectedClock(Clock& base) : base_(base) {}

  // The base clock's UTC time plus the correction.
  UtcTime utc_now() override { return base_.utc_now() + correction(); }
  MonotonicTime monotonic_now() override { return base_.monotonic_now(); }
  void sleep(std::chrono::nanoseconds duration) override { base_.sleep(duration); }
  void sleep_until(MonotonicTime deadline) override { base_.sleep_until(deadline); }
  std::chrono::seconds utc_offset(UtcTime time) override { return base_.utc_offset(time); }

  // What is added to the base clock's UTC time (0 at first).
  void set_correction(std::chrono::nanoseconds correction) {
    correction_.store(correction.count());
  }
  std::chrono::nanoseconds correction() const {
    return std::chrono::nanoseconds(correction_.load());
  }
  Clock& base() const { return base_; }

 private:
  Clock& base_;
  std::atomic<std::int64_t> correction_{0};
};

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(UtcTime start);

  UtcTime utc_now() override;
  MonotonicTime monotonic_now() override;
  std::chrono::seconds utc_offset(UtcTime time) override;
  // Advances both times by `duration` and returns at once, running the
  // scheduled actions that fall due on the way.
  void sleep(std::chrono::nanoseconds duration) override;

  void advance(std::chrono::nanoseconds duration);
  // Runs `action` when the monotonic time reaches `at`: on the thread whose
  // sleep or advance passes it, with the clock showing that time, in time order
  // (actions due at the same time in the order they were scheduled). An action
  // already due runs at the next sleep or advance.
  void run_at(MonotonicTime at, std::function<void()> action);
  // Actions scheduled and not yet run.
  std::size_t scheduled() const;
  // Sets the UTC time (as a user changing the system clock would); the
  // monotonic time does not move.
  void set_utc(UtcTime time);
  // The zone's offset from UTC, the same at every time (0 at first).
  void set_utc_offset(std::chrono::seconds offset);
  // The total of all sleeps so far.
  std::chrono::nanoseconds slept() const;

 private:
  // Moves both times forward by `duration`, running the actions due on the way.
  void move_by(std::chrono::nanoseconds duration);

  mutable std::mutex mutex_;
  UtcTime utc_;
  MonotonicTime monotonic_{};
  std::chrono::nanoseconds slept_{0};
  std::chrono::seconds utc_offset_{0};
  std::multimap<MonotonicTime, std::function<void()>> actions_;
};

}  // namespace quillet::core
