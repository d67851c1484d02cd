/*
 * Checks format_time, which turns a wall-clock time and its UTC offset into text, or into nullopt
 * when the format is bad. One fixed moment runs through a table of conversions; the later tests
 * take noon and midnight, fractions, week numbers around New Year, and formats that must be
 * refused.
 */
#include "core/time_format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quillet::core {
namespace {

using namespace std::chrono;

// The time of day is local wall time, not UTC; the offset is stored beside it and shifts nothing
// here.
LocalTime local(year_month_day day, nanoseconds since_midnight, seconds offset = hours(1)) {
  return {local_days(day) + since_midnight, offset};
}

struct FormatCase {
  const char* format;
  const char* expected;
};

TEST(FormatTime, WritesEveryConversion) {
  // Tuesday 5 March 2024, 09:07:04.012345678, one hour ahead of UTC.
  const LocalTime t = local(2024y / 3 / 5, 9h + 7min + 4s + 12345678ns);
  // The %s case uses the offset: 09:07:04 at +01:00 is 08:07:04 UTC, hence 1709626024. %U is 09
  // but %W is 10, because 2024 began on a Monday and its first Sunday was 7 January.
  const std::vector<FormatCase> cases = {
      {"%Y-%m-%d %H:%M:%S", "2024-03-05 09:07:04"},
      {"%C %y %j %e|%k|%l", "20 24 065  5| 9| 9"},
      {"%a %A %b %h %B", "Tue Tuesday Mar Mar March"},
      {"%w %u %U %W %V %G %g", "2 2 09 10 10 2024 24"},
      {"%I %p %P", "09 AM am"},
      {"%f|%.f|%.3f|%.6f|%.9f|%3f|%6f|%9f",
       "012345678|.012345678|.012|.012345|.012345678|012|012345|012345678"},
      {"%z %:z %Z", "+0100 +01:00 +01:00"},
      {"%s", "1709626024"},
      {"%D|%x|%F|%v", "03/05/24|03/05/24|2024-03-05| 5-Mar-2024"},
      {"%R|%T|%X|%r", "09:07|09:07:04|09:07:04|09:07:04 AM"},
      {"%c", "Tue Mar  5 09:07:04 2024"},
      {"%+", "2024-03-05T09:07:04.012345678+01:00"},
      {"a%tb%nc%%d", "a\tb\nc%d"},
      {"%-d.%-m. %_H|%0e|%-j", "5.3.  9|05|65"},
      {"", ""},
      {"Grüße 100%% {x}", "Grüße 100% {x}"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(format_time(c.format, t), std::optional<std::string>(c.expected)) << c.format;
  }
}

TEST(FormatTime, AfternoonMidnightAndFractions) {
  EXPECT_EQ(format_time("%H %I %l %p", local(2024y / 3 / 5, 15h)), "15 03  3 PM");
  EXPECT_EQ(format_time("%H %I %p", local(2024y / 3 / 5, 0h)), "00 12 AM");
  EXPECT_EQ(format_time("%I %p", local(2024y / 3 / 5, 12h)), "12 PM");
  // A bare %.f writes the fewest of three, six or nine digits that lose nothing, and drops the
  // point as well for a zero fraction.
  EXPECT_EQ(format_time("[%.f]", local(2024y / 3 / 5, 0h)), "[]");
  EXPECT_EQ(format_time("[%.f]", local(2024y / 3 / 5, 250ms)), "[.250]");
  EXPECT_EQ(format_time("[%.f]", local(2024y / 3 / 5, 7us)), "[.000007]");
  EXPECT_EQ(format_time("%z %Z", local(2024y / 3 / 5, 0h, -(hours(9) + minutes(30)))),
            "-0930 -09:30");
}

// 3 January 2021 is a Sunday: ISO keeps it in week 53 of 2020, %U starts week 1 with it, and %W
// stays at 0 until Monday.
TEST(FormatTime, IsoWeeksAcrossTheTurnOfTheYear) {
  const std::vector<std::pair<local_days, const char*>> cases = {
      {local_days(2021y / 1 / 3), "2020-W53-7 U01 W00"},
      {local_days(2021y / 1 / 4), "2021-W01-1 U01 W01"},
      {local_days(2024y / 12 / 30), "2025-W01-1 U52 W53"},
      {local_days(2026y / 1 / 1), "2026-W01-4 U00 W00"},
      {local_days(2027y / 1 / 1), "2026-W53-5 U00 W00"},
      {local_days(2024y / 12 / 31), "2025-W01-2 U52 W53"},
  };
  for (const auto& [day, expected] : cases) {
    EXPECT_EQ(format_time("%G-W%V-%u U%U W%W", {day, hours(0)}), expected) << expected;
  }
}

TEST(FormatTime, RefusesWhatItCannotWrite) {
  const LocalTime t = local(2024y / 3 / 5, 9h);
  // One bad conversion voids the whole result, even when good text comes before it, as in the last
  // entry.
  for (const char* format : {"%Q", "%", "100%", "%E", "%-", "%-a", "%_B", "%.2f", "%4f",
                             "%:", "%:y", "%.", "%5", "%ä", "ok %Y then %O"}) {
    EXPECT_EQ(format_time(format, t), std::nullopt) << format;
  }
}

}  // namespace
}  // namespace quillet::core
