/*
 * Turns points in time into UTC text and reads such text back. Both writers split the time into a
 * whole day and the remainder within it, then format the two parts. The parser walks the text once
 * from left to right: small helpers check one piece each and advance a shared position, and the
 * date and clock fields are range-checked before they are joined into one time. The first mismatch
 * ends the parse with an error.
 */
#include "core/rfc3339.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

namespace quillet::core {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::nanoseconds;

std::string to_rfc3339(UtcTime time) {
  // Flooring keeps the remainder at or above zero for times before 1970: one nanosecond before the
  // epoch gives 31 December 1969 and 23:59:59.999999999.
  const auto day = floor<days>(time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss<nanoseconds> clock(time - day);
  std::string text =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  const std::int64_t nanos = clock.subseconds().count();
  // The coarser unit is tested first, so 250,000,000 becomes ".250" while 1,500 needs
  // ".000001500"; zero passes this test too and writes no fraction.
  if (nanos % 1'000'000 == 0) {
    if (nanos != 0) text += fmt::format(".{:03}", nanos / 1'000'000);
  } else if (nanos % 1'000 == 0) {
    text += fmt::format(".{:06}", nanos / 1'000);
  } else {
    text += fmt::format(".{:09}", nanos);
  }
  text += "+00:00";
  return text;
}

std::string utc_compact_timestamp(UtcTime time) {
  const auto day = floor<days>(time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss<nanoseconds> clock(time - day);
  return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

namespace {

// Reads exactly `count` digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t count) {
  // `pos` never passes the end, so the subtraction cannot wrap; a failed read leaves `pos` where
  // it was.
  if (text.size() - pos < count) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

// Consumes one character when it is among those in `accepted`, which is a set of alternatives, not
// a string to match.
bool expect(std::string_view text, std::size_t& pos, std::string_view accepted) {
  if (pos >= text.size() || accepted.find(text[pos]) == std::string_view::npos) return false;
  ++pos;
  return true;
}

}  // namespace

Result<UtcTime> parse_rfc3339(std::string_view text) {
  const Error bad("invalid RFC 3339 time stamp");
  std::size_t pos = 0;
  const auto year = digits(text, pos, 4);
  if (!year || !expect(text, pos, "-")) return bad;
  const auto month = digits(text, pos, 2);
  if (!month || !expect(text, pos, "-")) return bad;
  const auto day = digits(text, pos, 2);
  if (!day || !expect(text, pos, "Tt ")) return bad;
  const auto hour = digits(text, pos, 2);
  if (!hour || !expect(text, pos, ":")) return bad;
  const auto minute = digits(text, pos, 2);
  if (!minute || !expect(text, pos, ":")) return bad;
  const auto second = digits(text, pos, 2);
  if (!second) return bad;

  std::int64_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t count = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits past the ninth are read but dropped, which cuts the fraction off without rounding
      // and keeps `nanos` below one second.
      if (count < 9) nanos = nanos * 10 + (text[pos] - '0');
      ++count;
      ++pos;
    }
    if (count == 0) return bad;
    // Scales a short fraction up to nanoseconds: ".5" reads as 5 and is multiplied by ten eight
    // times, giving 500,000,000.
    for (std::size_t i = count; i < 9; ++i) nanos *= 10;
  }

  int offset_minutes = 0;
  if (expect(text, pos, "Zz")) {
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    const auto offset_hours = digits(text, pos, 2);
    if (!offset_hours || !expect(text, pos, ":")) return bad;
    const auto offset_mins = digits(text, pos, 2);
    if (!offset_mins || *offset_hours > 23 || *offset_mins > 59) return bad;
    // The sign covers hours and minutes alike, so "-03:30" is -210.
    offset_minutes = sign * (*offset_hours * 60 + *offset_mins);
  } else {
    return bad;
  }
  if (pos != text.size()) return bad;

  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return bad;
  // Nanoseconds since 1970 in 64 bits hold the years 1678 to 2261 whole.
  if (*year < kFirstYear || *year > kLastYear) return bad;
  // The offset is subtracted to reach UTC: 12:00 at "+02:00" adds 0 - 120 minutes and becomes
  // 10:00.
  return UtcTime(std::chrono::sys_days(date)) + std::chrono::hours(*hour) +
         std::chrono::minutes(*minute - offset_minutes) + std::chrono::seconds(*second) +
         nanoseconds(nanos);
}

}  // namespace quillet::core
