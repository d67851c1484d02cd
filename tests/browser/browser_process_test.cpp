#include "browser/browser_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "browser/devtools_browser.h"
#include "platform/posix/support/process_state.h"
#include "support/temp_dir.h"

namespace quillet::browser {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::process_gone;

// A stand-in browser: a shell script that writes its pid, then runs `body`.
fs::path fake_browser(const fs::path& dir, const std::string& body) {
  const fs::path path = dir / "fake-browser";
  std::ofstream(path) << "#!/bin/sh\necho $$ > '" << (dir / "pid").string() << "'\n" << body;
  fs::permissions(path, fs::perms(0755));
  return path;
}

pid_t written_pid(const fs::path& dir) {
  std::ifstream in(dir / "pid");
  pid_t pid = 0;
  in >> pid;
  return pid;
}

TEST(BrowserProcess, FindsTheAnnouncedAddress) {
  EXPECT_EQ(
      announced_devtools_url("DevTools listening on ws://127.0.0.1:43045/devtools/browser/fe1d-77"),
      "ws://127.0.0.1:43045/devtools/browser/fe1d-77");
  EXPECT_EQ(announced_devtools_url("DevTools listening on ws://[::1]:9/devtools/browser/x  "),
            "ws://[::1]:9/devtools/browser/x");
  EXPECT_EQ(announced_devtools_url("[1:2:ERROR:bus.cc(405)] Failed to connect"), std::nullopt);
  EXPECT_EQ(announced_devtools_url("DevTools listening on http://127.0.0.1:9/devtools/browser/x"),
            std::nullopt);
  EXPECT_EQ(announced_devtools_url("DevTools listening on ws://127.0.0.1:9/devtools/page/x"),
            std::nullopt);
}

TEST(BrowserProcess, ABrowserThatNeverAnnouncesIsEndedAtTheLimit) {
  testing_support::TempDir dir;
  const auto fake = fake_browser(dir.path(), "echo 'starting up' >&2\nexec sleep 1000\n");
  auto started = BrowserProcess::start(fake.string(), {"--remote-debugging-port=0"}, 1000ms);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().text(), "the browser did not announce its DevTools address within 1 s");
  const pid_t pid = written_pid(dir.path());
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(process_gone(pid));
}

TEST(BrowserProcess, ABrowserThatEndsEarlyNamesTheLineThatExplainsIt) {
  testing_support::TempDir dir;
  const auto fake = fake_browser(
      dir.path(),
      "echo '[5:7:1219/051510.881308:ERROR:dbus/bus.cc:405] Failed to connect to the bus' >&2\n"
      "echo '[5:5:1219/051510.877873:ERROR:ui/ozone/platform/x11/ozone_platform_x11.cc:257] "
      "Missing X server or $DISPLAY' >&2\n"
      "echo '[6:6:0100/000000.008788:ERROR:content/zygote/zygote_linux.cc:662] write: Broken pipe "
      "(32)' >&2\nexit 1\n");
  auto started = BrowserProcess::start(fake.string(), {}, 10'000ms);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().text(),
            "the browser ended before it announced its DevTools address: Missing X server or "
            "$DISPLAY");
}

TEST(BrowserProcess, TheExplainingLineIsAKnownOneTheFirstErrorOrTheLast) {
  const std::string bus = "[5:7:1219/051510.8:ERROR:dbus/bus.cc:405] Failed to connect to the bus";
  const std::string zygote =
      "[6:6:0100/000000.0:ERROR:content/zygote/zygote_linux.cc:662] write: Broken pipe (32)";
  const std::string old_format =
      "[5:5:1219/051510.8:ERROR:process_singleton_posix.cc(349)] Failed to create "
      "/p/SingletonLock: File exists (17)";
  const std::string root =
      "[7:7:1219/051514.3:ERROR:content/browser/zygote_host/zygote_host_impl_linux.cc:103] "
      "Running as root without --no-sandbox is not supported.";
  const std::string first_error = "[8:8:1219/051514.3:ERROR:chrome/app/main.cc:9] Something broke";
  const std::string later_error = "[8:8:1219/051514.3:FATAL:chrome/app/main.cc:10] Then this";
  const std::string warning = "[8:8:1219/051514.3:WARNING:chrome/app/main.cc:9] A warning";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string explanation;
  };
  for (const Case& c : {
           Case{"no output", {}, ""},
           Case{"a known line after noise",
                {bus, old_format, zygote},
                "Failed to create /p/SingletonLock: File exists (17)"},
           Case{"a known line among errors",
                {first_error, root},
                "Running as root without --no-sandbox is not supported."},
           Case{"the first error that is not noise",
                {bus, warning, first_error, later_error, zygote},
                "Something broke"},
           Case{"only noise and warnings", {bus, zygote, warning}, "A warning"},
           Case{"plain lines", {"noise", "the last word"}, "the last word"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(explaining_line(c.lines), c.explanation);
  }
}

TEST(BrowserProcess, AProgramThatCannotStart) {
  auto started = BrowserProcess::start("/no/such/browser", {}, 1000ms);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().text(),
            "could not start '/no/such/browser': No such file or directory (os error 2)");
}

TEST(BrowserProcess, AnAnnouncedAddressNobodyListensOnFailsTheLaunchAndEndsTheProcess) {
  testing_support::TempDir dir;
  const auto fake = fake_browser(
      dir.path(),
      "echo 'DevTools listening on ws://127.0.0.1:9/devtools/browser/none' >&2\nexec sleep 1000\n");
  auto launched = DevToolsBrowser::launch({.executable = fake.string(), .arguments = {}});
  ASSERT_FALSE(launched.ok());
  EXPECT_EQ(launched.error().text(), "Connection refused");
  EXPECT_TRUE(process_gone(written_pid(dir.path())));
}

TEST(BrowserProcess, OutputAfterTheAnnouncementIsDrained) {
  testing_support::TempDir dir;
  // Writes far more than a pipe holds, then marks that it got through.
  const auto fake =
      fake_browser(dir.path(),
                   "echo 'DevTools listening on ws://127.0.0.1:9/devtools/browser/x' >&2\n"
                   "head -c 1000000 /dev/zero >&2\ntouch '" +
                       (dir.path() / "through").string() + "'\nexec sleep 1000\n");
  auto started = BrowserProcess::start(fake.string(), {}, 10'000ms);
  ASSERT_TRUE(started.ok()) << started.error().text();
  for (int i = 0; i < 1000 && !fs::exists(dir.path() / "through"); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(fs::exists(dir.path() / "through"));
  const pid_t pid = (*started)->pid();
  started->reset();
  EXPECT_TRUE(process_gone(pid));
}

TEST(BrowserProcess, TheProgramsEndEndsEveryRunningBrowserWithItsHelpers) {
  testing_support::TempDir dir;
  // Ignores SIGTERM, as a hung browser would, and leaves a helper running.
  const auto fake = fake_browser(
      dir.path(), "trap '' TERM\nsleep 1000 &\necho $! > '" + (dir.path() / "helper").string() +
                      "'\necho 'DevTools listening on ws://127.0.0.1:9/devtools/browser/x' >&2\n"
                      "while :; do sleep 1; done\n");
  auto started = BrowserProcess::start(fake.string(), {}, 10'000ms);
  ASSERT_TRUE(started.ok()) << started.error().text();
  const pid_t pid = (*started)->pid();
  std::ifstream helper_file(dir.path() / "helper");
  pid_t helper = 0;
  helper_file >> helper;
  ASSERT_GT(helper, 0);

  BrowserProcess::end_all_running(200ms);
  for (int i = 0; i < 500 && !(process_gone(pid) && process_gone(helper)); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(process_gone(pid));
  EXPECT_TRUE(process_gone(helper));
  started->reset();  // its owner still reaps it
  EXPECT_TRUE(process_gone(pid));
}

}  // namespace
}  // namespace quillet::browser
