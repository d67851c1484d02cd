/*
 * Measures the device's clock against the service's time, passes the difference to the corrected
 * clock, and returns a text only when the finding changes.
 */
#include "sync/clock_check.h"

#include <fmt/format.h>

namespace quillet::sync {

// Measures against the base clock: against the corrected one, the next reply would show almost no
// offset and the correction would be taken back.
ClockCheck::ClockCheck(core::CorrectedClock* clock, core::Clock& fallback)
    : corrected_(clock), base_(clock ? clock->base() : fallback) {}

std::optional<std::string> ClockCheck::observe(core::UtcTime service_time) {
  const auto offset = std::chrono::floor<std::chrono::seconds>(service_time - base_.utc_now());
  std::lock_guard lock(mutex_);
  if (std::chrono::abs(offset) <= kTolerance) {
    if (!reported_) return std::nullopt;
    reported_.reset();
    if (corrected_) corrected_->set_correction(std::chrono::nanoseconds::zero());
    return "This device's clock agrees with the cloud service's again";
  }
  if (corrected_) corrected_->set_correction(offset);
  // The correction follows each reply beyond the tolerance, but the text does not: after 180
  // seconds was reported, 200 stays silent and 241 is reported anew.
  if (reported_ && std::chrono::abs(offset - *reported_) <= kTolerance) return std::nullopt;
  reported_ = offset;
  return fmt::format(
      "This device's clock is {} {} the cloud service's: the times of changes and deletions are "
      "taken from the service's clock until it is set right",
      duration_text(std::chrono::abs(offset)),
      offset > std::chrono::seconds::zero() ? "behind" : "ahead of");
}

std::string duration_text(std::chrono::seconds amount) {
  using namespace std::chrono;
  auto plural = [](long long n, const char* unit) {
    return fmt::format("{} {}{}", n, unit, n == 1 ? "" : "s");
  };
  if (amount >= days(2)) return plural(round<days>(amount).count(), "day");
  if (amount >= hours(2)) return plural(round<hours>(amount).count(), "hour");
  return plural(round<minutes>(amount).count(), "minute");
}

}  // namespace quillet::sync
