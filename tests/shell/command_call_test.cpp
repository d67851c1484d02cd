// The JSON string literal that carries texts to the pages: the fast writer's
// text must be the one nlohmann writes (the pages parse it either way), and
// bytes that are not UTF-8 become U+FFFD instead of failing the message.
#include "shell/command_call.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quillet::shell {
namespace {

using namespace std::string_literals;

TEST(JsonStringTest, WritesWhatNlohmannWrites) {
  const std::vector<std::string> texts{
      "",
      "plain text",
      "quote \" and backslash \\ and slash /",
      "line\nfeed\ttab\rreturn\bback\fform",
      "nul \0 and \x01 \x1f \x7f"s,
      "é ü ß — 中文 😀",
      "\xe2\x80\xa8 line separator",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(json_string(text), nlohmann::json(text).dump());
  }
}

TEST(JsonStringTest, ReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(json_string("path \xff\xfe end"), "\"path \xef\xbf\xbd\xef\xbf\xbd end\"");
  EXPECT_EQ(json_string("cut \xe2\x82"), "\"cut \xef\xbf\xbd\"");
}

}  // namespace
}  // namespace quillet::shell
