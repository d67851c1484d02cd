/*
 * Checks the argument list that browser_arguments builds from a set of options. The list is a
 * fixed block of standard flags, then the pipe flag, profile folder and window size, then headless
 * flags if asked for, then the caller's extras. The tests probe the fixed block at a few positions
 * and compare everything after it in full through tail, so a flag added, lost or moved there
 * fails.
 */
#include "browser/browser_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::browser {
namespace {

constexpr std::size_t standard_flag_count = 25;

// The arguments after the 25 standard automation flags.
std::vector<std::string> tail(const std::vector<std::string>& arguments) {
  // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and this
  // function returns a vector.
  EXPECT_GE(arguments.size(), standard_flag_count);
  return {arguments.begin() + standard_flag_count, arguments.end()};
}

TEST(BrowserCommandLine, StandardFlagsThenPipeProfileSizeHeadlessAndExtras) {
  const auto headless = browser_arguments({.profile_dir = "/home/u/.cache/quillet/browser-profile",
                                           .width = 1280,
                                           .height = 800,
                                           .headless = true});
  EXPECT_EQ(headless.front(), "--disable-background-networking");
  EXPECT_EQ(headless[20], "--enable-automation");
  EXPECT_EQ(headless[standard_flag_count - 1], "--lang=en_US");
  EXPECT_EQ(tail(headless),
            (std::vector<std::string>{
                "--remote-debugging-pipe", "--user-data-dir=/home/u/.cache/quillet/browser-profile",
                "--window-size=1280,800", "--headless", "--hide-scrollbars", "--mute-audio"}));

  // A size of 0 is still written out, not treated as unset.
  EXPECT_EQ(tail(browser_arguments({.profile_dir = "/p", .width = 0, .height = 0})),
            (std::vector<std::string>{"--remote-debugging-pipe", "--user-data-dir=/p",
                                      "--window-size=0,0"}));
  // 4294967295 is the largest 32-bit unsigned value; formatted as signed it would come out as -1.
  EXPECT_EQ(
      tail(browser_arguments({.profile_dir = "/p",
                              .width = 4294967295u,
                              .height = 1,
                              .extra_flags = {"--no-sandbox", "--disable-gpu"}})),
      (std::vector<std::string>{"--remote-debugging-pipe", "--user-data-dir=/p",
                                "--window-size=4294967295,1", "--no-sandbox", "--disable-gpu"}));
}

TEST(BrowserCommandLine, NoSandboxOrHeadlessFlagUnlessAsked) {
  for (const auto& argument : browser_arguments({.profile_dir = "/p", .width = 1, .height = 1})) {
    EXPECT_NE(argument, "--no-sandbox");
    // A substring search, so a variant such as --headless=new would fail too.
    EXPECT_EQ(argument.find("--headless"), std::string::npos);
  }
}

}  // namespace
}  // namespace quillet::browser
