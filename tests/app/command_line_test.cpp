// The command line: which launches start Quillet, which only print (the usage
// text, the version) and which are usage errors that name the argument.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::app {
namespace {

using Kind = LaunchChoice::Kind;

TEST(CommandLineTest, EachLaunchStartsPrintsOrIsRefused) {
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    // The start of the text printed.
    std::string text;
  };
  const std::string usage = "Usage: quillet [--loopback-ui]\n";
  const Case cases[] = {
      {{}, Kind::start, ""},
      {{"--loopback-ui"}, Kind::start, ""},
      {{"--loopback-ui", "--loopback-ui"}, Kind::start, ""},
      {{"--help"}, Kind::print, usage},
      {{"-h"}, Kind::print, usage},
      {{"--loopback-ui", "-h"}, Kind::print, usage},
      {{"--version"}, Kind::print, "Varnel Quillet "},
      // The first printing option answers.
      {{"--version", "--help"}, Kind::print, "Varnel Quillet "},
      {{"-h", "--version"}, Kind::print, usage},
      {{"--bogus"},
       Kind::usage_error,
       "quillet: unknown option \"--bogus\"\nRun \"quillet --help\" for the options it takes.\n"},
      // An unknown argument is refused even beside a printing option.
      {{"--help", "-x"}, Kind::usage_error, "quillet: unknown option \"-x\"\n"},
      {{"--loopback-ui", "notes.csv"},
       Kind::usage_error,
       "quillet: unexpected argument \"notes.csv\"\n"},
      {{"-H"}, Kind::usage_error, "quillet: unknown option \"-H\"\n"},
      {{"--Help"}, Kind::usage_error, "quillet: unknown option \"--Help\"\n"},
      {{"--loopback-ui=1"}, Kind::usage_error, "quillet: unknown option \"--loopback-ui=1\"\n"},
      {{""}, Kind::usage_error, "quillet: unexpected argument \"\"\n"},
      // What is not text for a line is written as an escape.
      {{"--a\nb"}, Kind::usage_error, "quillet: unknown option \"--a\\nb\"\n"},
  };
  for (const Case& c : cases) {
    const LaunchChoice choice = read_command_line(c.args);
    const std::string args = ::testing::PrintToString(c.args);
    EXPECT_EQ(choice.kind, c.kind) << args;
    EXPECT_EQ(choice.text.substr(0, c.text.size()), c.text) << args;
    if (c.kind != Kind::start) {
      EXPECT_TRUE(choice.text.ends_with('\n')) << args;
    }
  }
}

TEST(CommandLineTest, TheUsageTextNamesEveryOption) {
  const std::string text = read_command_line({"--help"}).text;
  for (const char* option : {"--loopback-ui", "-h, --help", "--version", "QUILLET_LOG=debug"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace quillet::app
