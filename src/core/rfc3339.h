// Time stamps as text.
//
// `to_rfc3339` writes UTC with the offset "+00:00" (never "Z") and a fraction
// chosen by the nanoseconds: none, 3, 6 or 9 digits, the fewest that hold it.
// `parse_rfc3339` reads any RFC 3339 time (any offset, "Z", fraction of any
// length) for comparisons, of the years a UtcTime holds (kFirstYear to
// kLastYear; a year beyond is an invalid stamp). `utc_compact_timestamp` is the 15-character UTC
// stamp "YYYYMMDD_HHMMSS" that names screenshots and backups.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet::core {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

inline constexpr int kFirstYear = 1678;
inline constexpr int kLastYear = 2261;

std::string to_rfc3339(UtcTime time);
Result<UtcTime> parse_rfc3339(std::string_view text);
std::string utc_compact_timestamp(UtcTime time);

}  // namespace quillet::core
