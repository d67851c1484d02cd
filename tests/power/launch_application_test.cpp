/*
 * Checks launch_application on a simulated desktop with a virtual clock: how the path is trimmed
 * and its folder derived, what a refused launch reports, and how long the call waits for another
 * window to come to the front. The fixture's launch() runs the function on the shared desktop; the
 * tests then read the recorded launches, the captured log lines and the time slept. Cases that
 * need a clean record build their own desktop, clock or log capture inside the loop.
 */
#include "power/launch_application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "platform/sim/sim_desktop.h"

namespace quillet::power {
namespace {

using namespace std::chrono_literals;
using platform::sim::Launch;

class LaunchApplicationTest : public ::testing::Test {
 protected:
  core::Status launch(std::string_view path, std::string_view args = "") {
    return launch_application(desktop, clock, path, args);
  }
  std::vector<Launch> launches() { return desktop.sim_programs().launches(); }

  // Declared before the desktop, which is constructed with it: members are initialised in this
  // order.
  core::VirtualClock clock{core::UtcTime{}};
  platform::sim::SimDesktop desktop{clock};
  core::LogCapture log;
};

TEST_F(LaunchApplicationTest, ABlankPathStartsNothingAndLogsNothing) {
  // The last path is a no-break space and an ideographic space, so trimming has to know Unicode
  // white space and not just ASCII.
  for (const char* path : {"", "   ", "\t\n", "\u00a0\u3000"}) {
    auto result = launch(path, "args");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(), "Application path is empty");
  }
  EXPECT_TRUE(launches().empty());
  EXPECT_TRUE(log.out_lines().empty());
  EXPECT_TRUE(log.err_lines().empty());
  EXPECT_EQ(clock.slept(), 0ns);
}

TEST_F(LaunchApplicationTest, PathIsTrimmedArgumentsPassUnchangedAndTheFolderIsThePathsParent) {
  struct Case {
    const char* path;
    const char* args;
    Launch expected;
  };
  // The folder is what stands before the last slash of the trimmed path: "tools/run me.sh" gives
  // "tools" and "/gedit" gives "/", while a bare name and the root itself give an empty one.
  for (const auto& c : std::vector<Case>{
           {"  /usr/bin/gedit  ",
            "  --new-window  ",
            {"/usr/bin/gedit", "  --new-window  ", "/usr/bin", 1}},
           {"gedit", "", {"gedit", "", "", 1}},
           {"/gedit", "a", {"/gedit", "a", "/", 1}},
           {"/", "", {"/", "", "", 1}},
           {"tools/run me.sh", "x", {"tools/run me.sh", "x", "tools", 1}},
           {"\u00a0/home/u/notes.txt\u2003", "", {"/home/u/notes.txt", "", "/home/u", 1}},
       }) {
    SCOPED_TRACE(c.path);
    // A new desktop for each case keeps its record at exactly one launch.
    platform::sim::SimDesktop fresh{clock};
    ASSERT_TRUE(launch_application(fresh, clock, c.path, c.args).ok());
    const auto made = fresh.sim_programs().launches();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].file, c.expected.file);
    EXPECT_EQ(made[0].parameters, c.expected.parameters);
    EXPECT_EQ(made[0].directory, c.expected.directory);
    EXPECT_EQ(made[0].show_command, c.expected.show_command);
  }
}

TEST_F(LaunchApplicationTest, ARefusedLaunchNamesTheReasonAndCode) {
  // The table ends at 32 because ShellExecute reports success only with values above that. Codes
  // without a text of their own, such as 4 or 25, fall back to "Unknown error".
  const std::vector<std::pair<std::uintptr_t, const char*>> reasons = {
      {0, "Out of memory or resources"},
      {1, "Unknown error"},
      {2, "File not found"},
      {3, "Path not found"},
      {4, "Unknown error"},
      {5, "Access denied"},
      {6, "Unknown error"},
      {7, "Unknown error"},
      {8, "Out of memory"},
      {9, "Unknown error"},
      {10, "Unknown error"},
      {11, "Invalid .exe file"},
      {12, "Unknown error"},
      {25, "Unknown error"},
      {26, "Sharing violation"},
      {27, "Invalid file association"},
      {28, "DDE timeout"},
      {29, "DDE failed"},
      {30, "DDE busy"},
      {31, "No file association"},
      {32, "DLL not found"},
  };
  for (const auto& [code, reason] : reasons) {
    SCOPED_TRACE(code);
    // One capture per code, so that the comparisons below see only the lines of this launch.
    core::LogCapture lines;
    desktop.sim_programs().set_answer("/opt/app", code);
    auto result = launch(" /opt/app ");
    ASSERT_FALSE(result.ok());
    // Code 2 gives "Failed to launch '/opt/app': File not found (code 2)", with the trimmed path.
    // The error and the log line share this text.
    const std::string expected = "Failed to launch '/opt/app': " + std::string(reason) + " (code " +
                                 std::to_string(code) + ")";
    EXPECT_EQ(result.error().text(), expected);
    EXPECT_EQ(lines.err_lines(), std::vector<std::string>{"[PowerSnippet] " + expected});
    EXPECT_EQ(lines.out_lines(),
              std::vector<std::string>{
                  "[PowerSnippet] Launching application via ShellExecute: /opt/app"});
  }
  // The total over all the codes: a refused launch returns without waiting for focus.
  EXPECT_EQ(clock.slept(), 0ns);
}

TEST_F(LaunchApplicationTest, WaitsUntilAnotherWindowTakesTheForeground) {
  // Going from no foreground window to one has to count as a change too.
  for (const bool window_before : {true, false}) {
    SCOPED_TRACE(window_before ? "a window was in front" : "no window was in front");
    core::VirtualClock time{core::UtcTime{}};
    platform::sim::SimDesktop fresh{time};
    core::LogCapture lines;
    if (window_before) {
      fresh.open_editor(u"Before");
    } else {
      fresh.clear_foreground();
    }
    // The window opens during the launch itself, so the window to compare with must be read before
    // it. Read afterwards, the new window would pass for the old one and the wait would run out.
    fresh.sim_programs().on_launch([&](const std::string&) { fresh.open_editor(u"Launched"); });
    ASSERT_TRUE(launch_application(fresh, time, "/usr/bin/gedit", "").ok());
    // One poll after 100 ms sees the new window; 200 ms more let it settle.
    EXPECT_EQ(time.slept(), 300ms);
    EXPECT_EQ(lines.out_lines(),
              (std::vector<std::string>{
                  "[PowerSnippet] Launching application via ShellExecute: /usr/bin/gedit",
                  "[PowerSnippet] ShellExecute succeeded, waiting for focus...",
                  "[PowerSnippet] Application gained focus"}));
  }
}

TEST_F(LaunchApplicationTest, AWindowThatComesLaterEndsTheWaitAtTheNextPoll) {
  desktop.open_editor(u"Before");
  desktop.sim_programs().on_launch([&](const std::string&) {
    clock.run_at(clock.monotonic_now() + 2350ms, [&] { desktop.open_editor(u"Launched"); });
  });
  ASSERT_TRUE(launch("/usr/bin/gedit").ok());
  // Polls come every 100 ms: the one at 2300 ms is too early for the window of 2350 ms, the one at
  // 2400 ms finds it, and the 200 ms to settle follow.
  EXPECT_EQ(clock.slept(), 2400ms + 200ms);
  EXPECT_EQ(log.out_lines().back(), "[PowerSnippet] Application gained focus");
}

TEST_F(LaunchApplicationTest, AProgramThatNeverTakesTheForegroundIsNoFailure) {
  desktop.open_editor(u"Before");
  desktop.sim_programs().on_launch({});  // the program shows no window
  ASSERT_TRUE(launch("/usr/bin/daemon").ok());
  // The wait ends at ten seconds, and without a new window no time to settle is added.
  EXPECT_EQ(clock.slept(), 10s);
  EXPECT_EQ(log.out_lines().back(), "[PowerSnippet] Timeout waiting for focus (continuing anyway)");
  EXPECT_TRUE(log.err_lines().empty());
}

}  // namespace
}  // namespace quillet::power
