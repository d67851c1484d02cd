// Deadlines on the monotonic clock that never overflow: a wait of any length,
// however large, ends at the latest representable time instead of wrapping
// around into the past.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/clock.h"

namespace quillet::core {

inline constexpr MonotonicTime no_deadline = MonotonicTime::max();

// `now` plus `duration`, or no_deadline when the sum does not fit.
constexpr MonotonicTime deadline_after(MonotonicTime now, std::chrono::nanoseconds duration) {
  if (duration.count() <= 0) return now;
  if (now.time_since_epoch().count() > 0 && duration > no_deadline - now) return no_deadline;
  return now + duration;
}

// The same for a count of milliseconds of any size.
constexpr MonotonicTime deadline_after_ms(MonotonicTime now, std::uint64_t milliseconds) {
  constexpr std::uint64_t max_ms =
      static_cast<std::uint64_t>(std::chrono::nanoseconds::max().count()) / 1'000'000;
  if (milliseconds > max_ms) return no_deadline;
  return deadline_after(now, std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds)));
}

// The earlier of two deadlines.
constexpr MonotonicTime earlier(MonotonicTime a, MonotonicTime b) {
  return a < b ? a : b;
}

}  // namespace quillet::core
