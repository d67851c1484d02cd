/*
 * Checks the time code in three layers: the text forms of UTC times, the arithmetic of deadlines,
 * and the two clocks behind the Clock interface. The virtual clock is driven by hand, so its
 * readings are compared exactly; the system clock runs in real time, so its sleeps are checked
 * only as lower bounds. The zone test changes the TZ variable of the whole process through a guard
 * object that puts the old value back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/deadline.h"
#include "core/rfc3339.h"

namespace quillet::core {
namespace {

using namespace std::chrono;

UtcTime at(sys_days day, nanoseconds since_midnight) {
  return UtcTime(day) + since_midnight;
}

TEST(Rfc3339, FractionFollowsTheNanoseconds) {
  const sys_days day = 2024y / 3 / 9;
  const nanoseconds base = hours(7) + minutes(5) + seconds(9);
  struct Case {
    nanoseconds fraction;
    const char* text;
  };
  // The fraction has no digits, three, six or nine, the fewest that hold the value: 120
  // microseconds fit in six, but 100 nanoseconds need all nine.
  for (const auto& c : std::vector<Case>{
           {nanoseconds(0), "2024-03-09T07:05:09+00:00"},
           {milliseconds(250), "2024-03-09T07:05:09.250+00:00"},
           {microseconds(1), "2024-03-09T07:05:09.000001+00:00"},
           {nanoseconds(100), "2024-03-09T07:05:09.000000100+00:00"},
           {nanoseconds(123456700), "2024-03-09T07:05:09.123456700+00:00"},
           {microseconds(120), "2024-03-09T07:05:09.000120+00:00"},
       }) {
    EXPECT_EQ(to_rfc3339(at(day, base + c.fraction)), c.text);
  }
  EXPECT_EQ(to_rfc3339(UtcTime()), "1970-01-01T00:00:00+00:00");
  // Before 1970 the count is negative, so the seconds must be rounded down. Rounding towards zero
  // would give 23:01:00 and a fraction of minus one millisecond.
  EXPECT_EQ(to_rfc3339(at(1969y / 12 / 31, hours(23) + milliseconds(59'999))),
            "1969-12-31T23:00:59.999+00:00");
}

TEST(Rfc3339, ParsesWhatItWritesAndOtherOffsets) {
  const UtcTime t = at(2024y / 2 / 29, hours(23) + minutes(59) + seconds(59) + nanoseconds(100));
  EXPECT_EQ(*parse_rfc3339(to_rfc3339(t)), t);
  // The offset is subtracted to reach UTC: 01:00 at +02:00 is 23:00 on the day before, here the
  // leap day.
  EXPECT_EQ(*parse_rfc3339("2024-03-01T01:00:00+02:00"), at(2024y / 2 / 29, hours(23)));
  EXPECT_EQ(*parse_rfc3339("2024-02-29T22:30:00-00:30"), at(2024y / 2 / 29, hours(23)));
  EXPECT_EQ(*parse_rfc3339("2024-02-29t23:00:00.5Z"), at(2024y / 2 / 29, hours(23) + 500ms));
  // Digits after the ninth are cut off, not rounded.
  EXPECT_EQ(*parse_rfc3339("2024-02-29T23:00:00.1234567891Z"),
            at(2024y / 2 / 29, hours(23) + nanoseconds(123456789)));
  for (const char* bad :
       {"", "2024-02-30T00:00:00Z", "2023-02-29T00:00:00Z", "2024-01-01T24:00:00Z",
        "2024-01-01T00:00:00", "2024-01-01T00:00:00.Z", "2024-01-01T00:00:00+0100",
        "2024-01-01T00:00:00Z ", "24-01-01T00:00:00Z", "2024-01-01T00:60:00Z",
        // Beyond what 64 bits of nanoseconds hold: refused, not wrapped round.
        "2999-01-01T00:00:00+00:00", "1600-01-01T00:00:00Z"}) {
    EXPECT_FALSE(parse_rfc3339(bad).ok()) << bad;
  }
  // Signed 64-bit nanoseconds around 1970 reach from September 1677 to April 2262, so these two
  // lie just inside the range.
  EXPECT_TRUE(parse_rfc3339("2261-12-31T23:59:59Z").ok());
  EXPECT_TRUE(parse_rfc3339("1678-01-01T00:00:00Z").ok());
}

TEST(CompactTimestamp, FifteenCharactersWithoutTheFraction) {
  EXPECT_EQ(utc_compact_timestamp(
                at(2026y / 1 / 15, hours(9) + minutes(30) + seconds(12) + milliseconds(999))),
            "20260115_093012");
  EXPECT_EQ(utc_compact_timestamp(UtcTime()), "19700101_000000");
  // One second before the epoch, a count of -1, must still land on the previous day.
  EXPECT_EQ(utc_compact_timestamp(at(1969y / 12 / 31, hours(23) + minutes(59) + seconds(59))),
            "19691231_235959");
}

TEST(Deadline, SaturatesInsteadOfWrapping) {
  const MonotonicTime now{hours(5)};
  EXPECT_EQ(deadline_after_ms(now, 1500), now + milliseconds(1500));
  EXPECT_EQ(deadline_after_ms(now, 0), now);
  EXPECT_EQ(deadline_after_ms(now, UINT64_MAX), no_deadline);
  // This delay alone still fits in 64 bits of nanoseconds, with 775,807 to spare; adding the five
  // hours of `now` is what overflows. A check of the conversion to nanoseconds alone would miss
  // it.
  EXPECT_EQ(deadline_after_ms(now, static_cast<std::uint64_t>(INT64_MAX) / 1'000'000), no_deadline);
  EXPECT_EQ(deadline_after(now, nanoseconds::max()), no_deadline);
  EXPECT_EQ(deadline_after(no_deadline - seconds(1), seconds(2)), no_deadline);
  // A negative delay counts as zero, so the deadline is never earlier than `now`.
  EXPECT_EQ(deadline_after(now, -seconds(1)), now);
  EXPECT_EQ(earlier(now, no_deadline), now);
}

TEST(VirtualClock, SleepAdvancesAtOnce) {
  const UtcTime start = at(2025y / 1 / 1, hours(12));
  VirtualClock clock(start);
  const auto mono = clock.monotonic_now();
  // Real time is measured as well, to show that five virtual hours pass without blocking the
  // thread.
  const auto real_before = steady_clock::now();
  clock.sleep(hours(5));
  EXPECT_LT(steady_clock::now() - real_before, seconds(1));
  EXPECT_EQ(clock.utc_now(), start + hours(5));
  EXPECT_EQ(clock.monotonic_now(), mono + hours(5));
  // A negative sleep neither moves the clock back nor changes the total slept.
  clock.sleep(milliseconds(-3));
  EXPECT_EQ(clock.slept(), hours(5));

  // Setting UTC moves the wall time alone; the monotonic time keeps its value, so deadlines taken
  // from it still hold.
  clock.set_utc(start);
  EXPECT_EQ(clock.utc_now(), start);
  EXPECT_EQ(clock.monotonic_now(), mono + hours(5));
  clock.advance(milliseconds(20));
  EXPECT_EQ(clock.monotonic_now(), mono + hours(5) + milliseconds(20));
}

// Both clocks wake no earlier than the deadline, and a deadline gone by
// costs no sleep.
TEST(Clocks, SleepUntilReachesTheDeadline) {
  VirtualClock virtual_clock(UtcTime{});
  SystemClock system_clock;
  for (Clock* clock : std::initializer_list<Clock*>{&virtual_clock, &system_clock}) {
    const auto deadline = clock->monotonic_now() + milliseconds(3);
    clock->sleep_until(deadline);
    EXPECT_GE(clock->monotonic_now(), deadline);
  }
  // The virtual clock lands exactly on the deadline, while the system clock may overshoot it.
  EXPECT_EQ(virtual_clock.slept(), milliseconds(3));
  virtual_clock.sleep_until(virtual_clock.monotonic_now() - milliseconds(1));
  EXPECT_EQ(virtual_clock.slept(), milliseconds(3));
}

TEST(VirtualClock, SleepsFromManyThreadsAllCount) {
  // The threads share one clock, so an update lost between two of them would leave the total below
  // 8 × 1000 milliseconds.
  VirtualClock clock(UtcTime{});
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 1000; ++k) clock.sleep(milliseconds(1));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(clock.slept(), milliseconds(8000));
  EXPECT_EQ(clock.utc_now(), UtcTime{} + milliseconds(8000));
}

TEST(VirtualClock, ScheduledActionsRunInTimeOrderWhenASleepPassesThem) {
  VirtualClock clock(UtcTime{});
  const auto start = clock.monotonic_now();
  std::vector<std::string> ran;
  // Registered first but due last, so running in order of registration would fail here.
  clock.run_at(start + milliseconds(30), [&] {
    ran.push_back("b@" + std::to_string((clock.monotonic_now() - start) / milliseconds(1)));
  });
  clock.run_at(start + milliseconds(10), [&] {
    ran.push_back("a@" + std::to_string((clock.monotonic_now() - start) / milliseconds(1)));
    // An action may schedule another one that falls due in the same sleep.
    clock.run_at(clock.monotonic_now() + milliseconds(5), [&] { ran.push_back("c"); });
  });
  clock.sleep(milliseconds(9));
  EXPECT_TRUE(ran.empty());
  // This sleep goes from 9 to 29 ms. It stops at 10 for the first action, which sees the clock at
  // its own due time, then at 15 for the one just added; the action due at 30 stays queued.
  clock.sleep(milliseconds(20));
  EXPECT_EQ(ran, (std::vector<std::string>{"a@10", "c"}));
  EXPECT_EQ(clock.monotonic_now(), start + milliseconds(29));
  clock.advance(milliseconds(1));
  EXPECT_EQ(ran.back(), "b@30");
  EXPECT_EQ(clock.scheduled(), 0u);
  // The last millisecond came from advance, which runs due actions but does not count as sleep.
  EXPECT_EQ(clock.slept(), milliseconds(29));
}

TEST(SystemClock, UtcIsInWholeTicksOf100Nanoseconds) {
  SystemClock clock;
  // Read repeatedly, since a single count could be a multiple of 100 by chance.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(clock.utc_now().time_since_epoch().count() % 100, 0);
  }
  const auto before = clock.monotonic_now();
  clock.sleep(milliseconds(2));
  EXPECT_GE(clock.monotonic_now() - before, milliseconds(2));
}

TEST(VirtualClock, LocalTimeFollowsTheSetOffset) {
  const UtcTime start = at(2025y / 1 / 1, hours(1) + milliseconds(5));
  VirtualClock clock(start);
  EXPECT_EQ(clock.local_now().utc_offset, seconds(0));
  // Local and UTC time points are different types, so their counts since the epoch are compared.
  EXPECT_EQ(clock.local_now().time.time_since_epoch(), start.time_since_epoch());
  clock.set_utc_offset(-hours(2));
  const LocalTime local = clock.local_now();
  EXPECT_EQ(local.utc_offset, -hours(2));
  // 01:00:00.005 less two hours falls on the previous day, and so in the previous year.
  EXPECT_EQ(local.time, local_days(2024y / 12 / 31) + hours(23) + milliseconds(5));
}

// Sets the TZ variable for the life of the object (the C library's zone).
class ZoneVariable {
 public:
  explicit ZoneVariable(const char* zone) {
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneVariable() {
    // A variable that was unset is removed again, because an empty TZ is not the same as none.
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(SystemClock, OffsetIsTheZonesAtThatTime) {
  // One clock serves both zones below, so the offset must be looked up at each call and not kept
  // from construction.
  SystemClock clock;
  {
    // Central European time: +01:00 in winter, +02:00 from the last Sunday of
    // March at 01:00 UTC.
    ZoneVariable zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(clock.utc_offset(at(2024y / 1 / 15, hours(12))), hours(1));
    EXPECT_EQ(clock.utc_offset(at(2024y / 7 / 15, hours(12))), hours(2));
    // The switch is tested from both sides: 00:59 UTC is still winter time, 01:00 UTC is already
    // summer time.
    EXPECT_EQ(clock.utc_offset(at(2024y / 3 / 31, minutes(59))), hours(1));
    EXPECT_EQ(clock.utc_offset(at(2024y / 3 / 31, hours(1))), hours(2));
  }
  {
    // POSIX zone strings count hours west of UTC as positive, so +5:30 here means an offset of
    // -05:30.
    ZoneVariable zone("XYZ+5:30");
    EXPECT_EQ(clock.utc_offset(at(2024y / 1 / 15, hours(12))), -(hours(5) + minutes(30)));
    const LocalTime local = clock.local_now();
    EXPECT_EQ(local.utc_offset, -(hours(5) + minutes(30)));
  }
}

}  // namespace
}  // namespace quillet::core
