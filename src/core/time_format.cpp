/*
 * Expands a strftime-style format into text for one local time. The time is first broken into
 * plain fields, which the conversions then read without changing. The main loop copies literal
 * text, reads an optional padding flag after each percent sign, and offers the conversion first to
 * the numeric writer and then to the writer for names, fractions, offsets and combined forms.
 * Combined forms call the main loop again with a longer format. A failure at any depth is passed
 * up, and the text built so far is discarded.
 */
#include "core/time_format.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace quillet::core {

namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// `standard` keeps the fill that each numeric conversion brings itself, a zero or a blank; the
// others come from the flags "-", "_" and "0" and override it.
enum class Padding { standard, none, blank, zero };

// The fields of one time, computed once.
struct Fields {
  explicit Fields(const LocalTime& local) : offset(local.utc_offset) {
    const local_days day = floor<days>(local.time);
    const year_month_day date(day);
    year = static_cast<int>(date.year());
    month = static_cast<unsigned>(date.month());
    day_of_month = static_cast<unsigned>(date.day());
    weekday_number = weekday(day).c_encoding();
    day_of_year = static_cast<int>((day - local_days(date.year() / January / 1)).count());
    const hh_mm_ss<nanoseconds> clock(local.time - day);
    hour = static_cast<int>(clock.hours().count());
    minute = static_cast<int>(clock.minutes().count());
    second = static_cast<int>(clock.seconds().count());
    nanosecond = clock.subseconds().count();
    // Flooring moves towards the earlier second, also before 1970. The offset is then removed
    // because the fields are local: 02:00:00 on 1 January 1970 at +7200 seconds gives 0.
    unix_seconds = floor<seconds>(local.time).time_since_epoch().count() - offset.count();
  }

  int year;
  unsigned month;
  unsigned day_of_month;
  unsigned weekday_number;  // 0 for Sunday
  int day_of_year;          // 0 for 1 January
  int hour;
  int minute;
  int second;
  std::int64_t nanosecond;
  std::int64_t unix_seconds;
  seconds offset;
};

// Weeks of an ISO week-year: 53 when it begins on a Thursday, or on a
// Wednesday in a leap year.
int iso_weeks_in(int year) {
  const auto starts = weekday(sys_days(std::chrono::year(year) / January / 1)).c_encoding();
  const bool leap = std::chrono::year(year).is_leap();
  return starts == 4 || (leap && starts == 3) ? 53 : 52;
}

// The ISO 8601 week-year and week number (weeks begin on Monday; week 1 holds
// the year's first Thursday).
std::pair<int, int> iso_week(const Fields& f) {
  // Moves Sunday from 0 to 7 and leaves Monday at 1, as ISO weeks need.
  const int iso_weekday = static_cast<int>((f.weekday_number + 6) % 7) + 1;
  // Friday 1 January 2021 gives (1 - 5 + 10) / 7 = 0, so it belongs to the last week of 2020,
  // which is 53. Tuesday 31 December 2024 gives (366 - 2 + 10) / 7 = 53, but 2024 has 52 weeks, so
  // it falls in week 1 of 2025.
  const int week = (f.day_of_year + 1 - iso_weekday + 10) / 7;
  if (week < 1) return {f.year - 1, iso_weeks_in(f.year - 1)};
  if (week > iso_weeks_in(f.year)) return {f.year + 1, 1};
  return {f.year, week};
}

// The sign is written before the fill and does not count towards `width`: -5 at width 4 with zeros
// becomes "-0005". A number longer than `width` is written whole.
void append_number(std::string& out, std::int64_t value, int width, Padding padding,
                   char standard_fill) {
  const bool negative = value < 0;
  std::string digits = std::to_string(negative ? -value : value);
  char fill = standard_fill;
  if (padding == Padding::blank) fill = ' ';
  if (padding == Padding::zero) fill = '0';
  if (negative) out += '-';
  if (padding != Padding::none && static_cast<int>(digits.size()) < width) {
    out.append(static_cast<std::size_t>(width) - digits.size(), fill);
  }
  out += digits;
}

// The sign is taken off first so that the divisions work on a positive number: -12600 seconds
// gives 3 hours and 30 minutes, written "-0330" or "-03:30".
void append_offset(std::string& out, seconds offset, bool colon) {
  const std::int64_t total = offset.count();
  const std::int64_t magnitude = std::llabs(total);
  out += total < 0 ? '-' : '+';
  append_number(out, magnitude / 3600, 2, Padding::standard, '0');
  if (colon) out += ':';
  append_number(out, magnitude / 60 % 60, 2, Padding::standard, '0');
}

// Padding to nine digits before cutting keeps the leading zeros: 5,000,000 at three digits gives
// "005". `nanosecond` must lie between 0 and 999,999,999, or the count of zeros would wrap;
// `Fields` ensures this by flooring to the day.
void append_fraction(std::string& out, std::int64_t nanosecond, int digits) {
  std::string nine = std::to_string(nanosecond);
  nine.insert(0, 9 - nine.size(), '0');
  out += nine.substr(0, static_cast<std::size_t>(digits));
}

int twelve_hour(int hour) {
  return hour % 12 == 0 ? 12 : hour % 12;
}

// Declared ahead because `write_other` calls it for combined forms. The recursion goes one level
// deep, since no combined form contains another; keep it so when adding one.
bool write(std::string& out, std::string_view format, const Fields& f);

// The numeric conversion `c`, when it is one.
bool write_number(std::string& out, char c, Padding padding, const Fields& f) {
  auto number = [&](std::int64_t value, int width, char fill = '0') {
    append_number(out, value, width, padding, fill);
    return true;
  };
  switch (c) {
    case 'Y':
      return number(f.year, 4);
    case 'C':
      // Rounds the century down for negative years so that it agrees with %y: year -1 gives
      // century -1 and 99, and -1 * 100 + 99 is -1 again.
      return number(f.year >= 0 ? f.year / 100 : -((-f.year + 99) / 100), 2);
    case 'y':
      return number(((f.year % 100) + 100) % 100, 2);
    case 'm':
      return number(f.month, 2);
    case 'd':
      return number(f.day_of_month, 2);
    case 'e':
      return number(f.day_of_month, 2, ' ');
    case 'j':
      return number(f.day_of_year + 1, 3);
    case 'w':
      return number(f.weekday_number, 1);
    case 'u':
      return number(f.weekday_number == 0 ? 7 : f.weekday_number, 1);
    case 'U':
      // Counts weeks from the year's first Sunday; days before it are week 0. In 2025, Wednesday 1
      // January gives (0 + 7 - 3) / 7 = 0 and Sunday 5 January gives (4 + 7 - 0) / 7 = 1.
      return number((f.day_of_year + 7 - static_cast<int>(f.weekday_number)) / 7, 2);
    case 'W':
      // The same count with Monday shifted to 0, so weeks turn over on Mondays.
      return number((f.day_of_year + 7 - static_cast<int>((f.weekday_number + 6) % 7)) / 7, 2);
    case 'V':
      return number(iso_week(f).second, 2);
    case 'G':
      return number(iso_week(f).first, 4);
    case 'g':
      return number(((iso_week(f).first % 100) + 100) % 100, 2);
    case 'H':
      return number(f.hour, 2);
    case 'k':
      return number(f.hour, 2, ' ');
    case 'I':
      return number(twelve_hour(f.hour), 2);
    case 'l':
      return number(twelve_hour(f.hour), 2, ' ');
    case 'M':
      return number(f.minute, 2);
    case 'S':
      return number(f.second, 2);
    case 's':
      return number(f.unix_seconds, 1);
    default:
      return false;
  }
}

// The other conversions starting at `spec`; the number of characters of
// the format they take, or 0 when unknown.
std::size_t write_other(std::string& out, std::string_view spec, const Fields& f) {
  // The result counts characters of the caller's format, not of `form`, so a combined form takes 1
  // however much it writes.
  auto composite = [&](std::string_view form) { return write(out, form, f) ? 1 : 0; };
  auto text = [&](std::string_view value, std::size_t length = 1) {
    out += value;
    return length;
  };
  switch (spec[0]) {
    case 'a':
      return text(kWeekdays[f.weekday_number].substr(0, 3));
    case 'A':
      return text(kWeekdays[f.weekday_number]);
    case 'b':
    case 'h':
      return text(kMonths[f.month - 1].substr(0, 3));
    case 'B':
      return text(kMonths[f.month - 1]);
    case 'p':
      return text(f.hour < 12 ? "AM" : "PM");
    case 'P':
      return text(f.hour < 12 ? "am" : "pm");
    case 'f':
      append_fraction(out, f.nanosecond, 9);
      return 1;
    case '3':
    case '6':
    case '9':
      if (spec.size() < 2 || spec[1] != 'f') return 0;
      append_fraction(out, f.nanosecond, spec[0] - '0');
      return 2;
    case '.':
      if (spec.size() >= 2 && spec[1] == 'f') {
        // The fewest of 0, 3, 6 or 9 digits that hold the fraction.
        if (f.nanosecond == 0) return 2;
        // The dot belongs to this conversion, so a whole second has left neither a dot nor digits
        // behind.
        const int digits = f.nanosecond % 1'000'000 == 0 ? 3 : f.nanosecond % 1'000 == 0 ? 6 : 9;
        out += '.';
        append_fraction(out, f.nanosecond, digits);
        return 2;
      }
      if (spec.size() >= 3 && (spec[1] == '3' || spec[1] == '6' || spec[1] == '9') &&
          spec[2] == 'f') {
        out += '.';
        append_fraction(out, f.nanosecond, spec[1] - '0');
        return 3;
      }
      return 0;
    case 'z':
      append_offset(out, f.offset, false);
      return 1;
    case 'Z':
      append_offset(out, f.offset, true);
      return 1;
    case ':':
      if (spec.size() < 2 || spec[1] != 'z') return 0;
      append_offset(out, f.offset, true);
      return 2;
    case 'D':
    case 'x':
      return composite("%m/%d/%y");
    case 'F':
      return composite("%Y-%m-%d");
    case 'v':
      return composite("%e-%b-%Y");
    case 'R':
      return composite("%H:%M");
    case 'T':
    case 'X':
      return composite("%H:%M:%S");
    case 'r':
      return composite("%I:%M:%S %p");
    case 'c':
      return composite("%a %b %e %H:%M:%S %Y");
    case '+':
      return composite("%Y-%m-%dT%H:%M:%S%.f%:z");
    case 't':
      return text("\t");
    case 'n':
      return text("\n");
    case '%':
      return text("%");
    default:
      return 0;
  }
}

// Appends to `out` as it goes, so after a false result `out` may hold a partial text that the
// caller must not use. `i` stands at the next unread character, and each pass takes a literal run
// and one conversion.
bool write(std::string& out, std::string_view format, const Fields& f) {
  std::size_t i = 0;
  while (i < format.size()) {
    const std::size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out += format.substr(i);
      return true;
    }
    out += format.substr(i, percent - i);
    i = percent + 1;
    if (i == format.size()) return false;
    Padding padding = Padding::standard;
    if (format[i] == '-' || format[i] == '_' || format[i] == '0') {
      padding = format[i] == '-'   ? Padding::none
                : format[i] == '_' ? Padding::blank
                                   : Padding::zero;
      if (++i == format.size()) return false;
    }
    if (write_number(out, format[i], padding, f)) {
      ++i;
      continue;
    }
    // Padding flags apply to numeric conversions only, so "%-d" is written and "%-B" fails.
    if (padding != Padding::standard) return false;
    const std::size_t taken = write_other(out, format.substr(i), f);
    if (taken == 0) return false;
    i += taken;
  }
  return true;
}

}  // namespace

std::optional<std::string> format_time(std::string_view format, const LocalTime& time) {
  const Fields fields(time);
  std::string out;
  if (!write(out, format, fields)) return std::nullopt;
  return out;
}

}  // namespace quillet::core
