#include "core/http/status_text.h"

#include <gtest/gtest.h>

namespace quillet::http {
namespace {

TEST(StatusText, CodeBlankAndReasonPhrase) {
  const struct {
    int status;
    const char* text;
  } cases[] = {
      {200, "200 OK"},
      {201, "201 Created"},
      {302, "302 Found"},
      {401, "401 Unauthorized"},
      {403, "403 Forbidden"},
      {404, "404 Not Found"},
      {500, "500 Internal Server Error"},
      {502, "502 Bad Gateway"},
      {299, "299 <unknown status code>"},
      {599, "599 <unknown status code>"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_text(c.status), c.text);
}

TEST(StatusText, SuccessIsTheTwoHundreds) {
  EXPECT_FALSE(is_success(199));
  EXPECT_TRUE(is_success(200));
  EXPECT_TRUE(is_success(299));
  EXPECT_FALSE(is_success(300));
}

}  // namespace
}  // namespace quillet::http
