/*
 * Narrows 64-bit sums and doubles to 32-bit coordinates by clamping, and formats points for log
 * lines.
 */
#include "keyboard/suggestions/caret_geometry.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillet::keyboard {

namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

}  // namespace

std::int32_t saturated_sum(std::int64_t a, std::int64_t b) {
  // Both arguments come from 32-bit values, so their sum fits 64 bits.
  return static_cast<std::int32_t>(std::clamp(a + b, kMin, kMax));
}

std::int32_t saturated_coordinate(double value) {
  // NaN has to be caught first: its comparisons below are false, so it would reach the cast, which
  // is undefined for it. The limit checks keep the cast in range: 1e12 gives 2147483647.
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(kMin)) return static_cast<std::int32_t>(kMin);
  if (value >= static_cast<double>(kMax)) return static_cast<std::int32_t>(kMax);
  return static_cast<std::int32_t>(value);
}

std::string point_text(platform::Point point) {
  return fmt::format("({}, {})", point.x, point.y);
}

}  // namespace quillet::keyboard
