#include "core/http/http_date.h"

#include <gtest/gtest.h>

namespace quillet::http {
namespace {

using namespace std::chrono;

TEST(HttpDate, ReadsTheFormServersSendAndWritesIt) {
  const core::UtcTime t =
      core::UtcTime(sys_days(1994y / 11 / 6)) + hours(8) + minutes(49) + seconds(37);
  EXPECT_EQ(parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT"), t);
  EXPECT_EQ(format_http_date(t + milliseconds(900)), "Sun, 06 Nov 1994 08:49:37 GMT");
  const core::UtcTime leap = core::UtcTime(sys_days(2024y / 2 / 29)) + hours(23);
  EXPECT_EQ(parse_http_date(format_http_date(leap)), leap);
  for (const char* bad : {"", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994",
                          "Mon, 06 Nov 1994 08:49:37 GMT", "Sun, 31 Nov 1994 08:49:37 GMT",
                          "Sun, 06 Nov 1994 24:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 UTC",
                          "Wed, 01 Jan 2999 00:00:00 GMT", "Sun, 06 Nov 1994 08:49:37 GMT "}) {
    EXPECT_FALSE(parse_http_date(bad)) << bad;
  }
}

}  // namespace
}  // namespace quillet::http
