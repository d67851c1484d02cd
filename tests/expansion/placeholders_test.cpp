#include "expansion/placeholders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quillet::expansion {
namespace {

using namespace std::chrono;

struct RenderCase {
  std::string content;
  std::string expected;
};

// 9 March 2024, 14:05:03.25 UTC, in a zone one hour ahead: 15:05:03 local.
class RenderPlaceholders : public ::testing::Test {
 protected:
  RenderPlaceholders() : clock_(sys_days(2024y / 3 / 9) + 14h + 5min + 3s + 250ms) {
    clock_.set_utc_offset(1h);
  }
  core::VirtualClock clock_;
};

TEST_F(RenderPlaceholders, ReplacesDateTimeAndClipboard) {
  const std::vector<RenderCase> cases = {
      {"Today is {{date}}", "Today is 2024-03-09"},
      {"{{time}}", "15:05:03"},
      {"{{date}} {{time}} {{date}}", "2024-03-09 15:05:03 2024-03-09"},
      {"{{date:%d.%m.%Y}}", "09.03.2024"},
      {"{{date:%H:%M}}", "15:05"},
      {"{{time:%Y-%m-%d}}", "2024-03-09"},
      {"{{time:%I:%M %p}} ({{date:%Z}})", "03:05 PM (+01:00)"},
      {"{{date:%A, %-d. %B}}", "Saturday, 9. March"},
      {"{{date:%d. März %Y}}", "09. März 2024"},
      {"{{date:}}", ""},
      {"{{date:%Y}} and {{date:%Y}}", "2024 and 2024"},
      {"{{date:%Y}}/{{date:%y}}", "2024/24"},
      {"{{date:%%}}", "%"},
      {"a{{clipboard}}b{{clipboard}}", "ab"},
      {"line one\r\nline two {{date}}\n", "line one\r\nline two 2024-03-09\n"},
      {"no placeholders at all", "no placeholders at all"},
      // Left as they stand.
      {"{{cursor}} {{Date}} {{ date }} {{TIME}} {date}",
       "{{cursor}} {{Date}} {{ date }} {{TIME}} {date}"},
      {"{{date:%Y", "{{date:%Y"},
      {"{{time:", "{{time:"},
      {"{{time:%H", "{{time:%H"},
      // A format runs to the first "}}" after its opening.
      {"{{date:%Y and {{date:%m}}", "2024 and {{date:03"},
      {"{{date:%Y {{time}}", "2024 {{time"},
      {"{{date:%Y}}}", "2024}"},
      // A format that cannot be written keeps its placeholder.
      {"{{date:%Q}} on {{date:%Y}}", "{{date:%Q}} on 2024"},
      {"{{date:%Y %}} {{time:%Q}} {{time}}", "{{date:%Y %}} {{time:%Q}} 15:05:03"},
      {"{{date:%Q}} {{date:%Q}}", "{{date:%Q}} {{date:%Q}}"},
      // An opening inside a FORMAT that cannot be written may still start one.
      {"{{date:%Q {{date:%Y}}", "{{date:%Q 2024"},
      {"{{date:a{{date:%Q{{date:%m}} {{date:%", "{{date:a{{date:%Q03 {{date:%"},
      {"{{date:%{{date:%d}}", "{{date:%09"},
      {"{{date:%{{date:%Q}}", "{{date:%{{date:%Q}}"},
      // Rendered text is not searched again.
      {"{{date:{{date:%Y}}}}", "{{date:2024}}"},
  };
  for (const RenderCase& c : cases) {
    EXPECT_EQ(render_placeholders(c.content, clock_), c.expected) << c.content;
  }
}

TEST_F(RenderPlaceholders, RendersManyDistinctPlaceholders) {
  std::string content;
  std::string expected;
  for (int i = 0; i < 20'000; ++i) {
    content += "{{date:%Y " + std::to_string(i) + "}}{{time:%Q}}{{date:%";
    expected += "2024 " + std::to_string(i) + "{{time:%Q}}{{date:%";
  }
  EXPECT_EQ(render_placeholders(content, clock_), expected);
}

TEST_F(RenderPlaceholders, UsesTheLocalZone) {
  clock_.set_utc(sys_days(2024y / 3 / 9) + 9h + 5min + 3s);
  clock_.set_utc_offset(-5h - 30min);
  EXPECT_EQ(render_placeholders("{{date}} {{time}} {{time:%z %:z %Z}}", clock_),
            "2024-03-09 03:35:03 -0530 -05:30 -05:30");
  clock_.set_utc_offset(0s);
  EXPECT_EQ(render_placeholders("{{time}} {{date:%Z}}", clock_), "09:05:03 +00:00");
}

// A clock that moves on by one second each time it is read.
class TickingClock final : public core::Clock {
 public:
  explicit TickingClock(core::UtcTime start) : now_(start) {}
  core::UtcTime utc_now() override {
    const core::UtcTime now = now_;
    now_ += 1s;
    return now;
  }
  core::MonotonicTime monotonic_now() override { return {}; }
  void sleep(nanoseconds) override {}

 private:
  core::UtcTime now_;
};

TEST(RenderPlaceholdersClock, ReadsTheClockOnceForDatesAndOnceForTimes) {
  // One second before midnight: the dates see the old day, the times the new one.
  TickingClock clock(sys_days(2024y / 12 / 31) + 23h + 59min + 59s);
  EXPECT_EQ(render_placeholders("{{date}} {{date:%S}} {{time:%S}} {{time}} {{date:%d}}", clock),
            "2024-12-31 59 00 00:00:00 31");
}

}  // namespace
}  // namespace quillet::expansion
