// Telling this device's clock from the cloud service's, by the Date header of
// the service's replies.
//
// A clock off by more than a minute is reported once (and again when it is
// right once more), and the program's corrected clock (core::CorrectedClock)
// then adds the difference, so that the times of changes and deletions, and
// the expiry of tombstones, follow the service's clock rather than a clock
// known to be wrong.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"

namespace quillet::sync {

class ClockCheck {
 public:
  static constexpr std::chrono::seconds kTolerance{60};

  // Without a corrected clock the check only reports.
  explicit ClockCheck(core::CorrectedClock* clock, core::Clock& fallback);

  // The service's time in a reply that arrived just now. A text for the user
  // when what is known about this device's clock changed.
  std::optional<std::string> observe(core::UtcTime service_time);

 private:
  core::CorrectedClock* corrected_;
  core::Clock& base_;
  std::mutex mutex_;
  std::optional<std::chrono::seconds> reported_;
};

// "3 minutes", "31 days", "2 hours": the largest unit that fits twice, rounded.
std::string duration_text(std::chrono::seconds amount);

}  // namespace quillet::sync
