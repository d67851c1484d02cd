/*
 * Runs real child processes, with shell scripts in the browser's place, to check launching, the
 * DevTools pipe, error texts and clean-up. Each script first writes its pid to a file in a
 * temporary folder, which lets a test ask afterwards whether that process is gone. Some tests go
 * through DevToolsBrowser::launch, which waits for an answer on the pipe; others use
 * BrowserProcess::start, which needs none. The choice of the stderr line quoted in an error is
 * also tested directly, through explaining_line.
 */
#include "browser/browser_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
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
  // $$ is the shell's own pid. A body that ends in exec keeps that pid, so the file still names
  // the right process after the script has become sleep.
  std::ofstream(path) << "#!/bin/sh\necho $$ > '" << (dir / "pid").string() << "'\n" << body;
  fs::permissions(path, fs::perms(0755));
  return path;
}

pid_t written_pid(const fs::path& dir) {
  std::ifstream in(dir / "pid");
  // Stays 0 if the file cannot be opened, which callers can tell from a real pid.
  pid_t pid = 0;
  in >> pid;
  return pid;
}

// The fake answers the first command (its id is 1) once it has read a byte of
// it on its descriptor 3, on its descriptor 4, and notes the descriptors a
// program it starts gets (ls's own listing adds the one it reads the folder
// through).
TEST(BrowserProcess, TheBrowserSpeaksOverTheDescriptorsItInherits) {
  testing_support::TempDir dir;
  // The doubled backslash leaves \000 for the shell's printf, which turns it into the NUL byte
  // that ends a message on the pipe. The ls runs before the answer is sent, so the listing is
  // complete once launch returns.
  const auto fake = fake_browser(
      dir.path(), "ls /proc/self/fd > '" + (dir.path() / "fds").string() +
                      "'\nhead -c 1 <&3 >/dev/null\nprintf '{\"id\":1,\"result\":{}}\\000' >&4\n"
                      "exec sleep 1000\n");
  auto launched = DevToolsBrowser::launch({.executable = fake.string(), .arguments = {}});
  ASSERT_TRUE(launched.ok()) << launched.error().text();
  std::ifstream fds(dir.path() / "fds");
  std::string listed((std::istreambuf_iterator<char>(fds)), std::istreambuf_iterator<char>());
  // 0 to 2 are the standard streams, 3 and 4 the DevTools pipe, and 5 is the one ls opens. Any
  // further number would be a descriptor leaked from the parent.
  EXPECT_EQ(listed, "0\n1\n2\n3\n4\n5\n");
  launched->reset();
  EXPECT_TRUE(process_gone(written_pid(dir.path())));
}

TEST(BrowserProcess, ABrowserThatNeverAnswersIsEndedAtTheLimit) {
  testing_support::TempDir dir;
  const auto fake = fake_browser(dir.path(), "echo 'starting up' >&2\nexec sleep 1000\n");
  // The script stays alive and writes to stderr but never to descriptor 4, so only the time limit
  // can end the wait. The 1000ms given here appears as "1 s" in the message.
  auto launched = DevToolsBrowser::launch(
      {.executable = fake.string(), .arguments = {}, .launch_timeout = 1000ms});
  ASSERT_FALSE(launched.ok());
  EXPECT_EQ(launched.error().text(), "the browser did not answer on its DevTools pipe within 1 s");
  const pid_t pid = written_pid(dir.path());
  // Proves that the script really ran; without a pid the next check would say nothing about it.
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(process_gone(pid));
}

TEST(BrowserProcess, ABrowserThatEndsEarlyNamesTheLineThatExplainsIt) {
  testing_support::TempDir dir;
  // The useful line sits between two noise lines, so taking simply the first error or the last
  // line would give the wrong text. The bracketed prefix is dropped from the message.
  const auto fake = fake_browser(
      dir.path(),
      "echo '[5:7:1219/051510.881308:ERROR:dbus/bus.cc:405] Failed to connect to the bus' >&2\n"
      "echo '[5:5:1219/051510.877873:ERROR:ui/ozone/platform/x11/ozone_platform_x11.cc:257] "
      "Missing X server or $DISPLAY' >&2\n"
      "echo '[6:6:0100/000000.008788:ERROR:content/zygote/zygote_linux.cc:662] write: Broken pipe "
      "(32)' >&2\nexit 1\n");
  auto launched = DevToolsBrowser::launch({.executable = fake.string(), .arguments = {}});
  ASSERT_FALSE(launched.ok());
  EXPECT_EQ(launched.error().text(),
            "the browser ended before it answered on its DevTools pipe: Missing X server or "
            "$DISPLAY");
}

TEST(BrowserProcess, TheExplainingLineIsAKnownOneTheFirstErrorOrTheLast) {
  const std::string bus = "[5:7:1219/051510.8:ERROR:dbus/bus.cc:405] Failed to connect to the bus";
  const std::string zygote =
      "[6:6:0100/000000.0:ERROR:content/zygote/zygote_linux.cc:662] write: Broken pipe (32)";
  // This prefix has its line number in parentheses, (349), where the others use a colon, as in
  // :405. Both forms must be stripped.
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
  // The cases go down the order of preference. A known line wins even after another error, as root
  // does over first_error. Next comes the first error that is not noise: bus is noise and warning
  // is no error, so first_error is chosen over later_error. Failing both, the last line is used,
  // and no lines at all give an empty text.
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
  // The failure to execute comes back from start itself, with the system's error 2, and not later
  // as a browser that ended early.
  auto started = BrowserProcess::start("/no/such/browser", {});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().text(),
            "could not start '/no/such/browser': No such file or directory (os error 2)");
}

TEST(BrowserProcess, ItsOutputIsDrained) {
  testing_support::TempDir dir;
  // Writes far more than a pipe holds, then marks that it got through.
  const auto fake =
      fake_browser(dir.path(), "head -c 1000000 /dev/zero >&2\ntouch '" +
                                   (dir.path() / "through").string() + "'\nexec sleep 1000\n");
  auto started = BrowserProcess::start(fake.string(), {});
  ASSERT_TRUE(started.ok()) << started.error().text();
  // Waits at most about 10 s, but stops as soon as the marker appears.
  for (int i = 0; i < 1000 && !fs::exists(dir.path() / "through"); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(fs::exists(dir.path() / "through"));
  // Read before the reset, which destroys the process object.
  const pid_t pid = started->process->pid();
  started->process.reset();
  EXPECT_TRUE(process_gone(pid));
}

TEST(BrowserProcess, TheProgramsEndEndsEveryRunningBrowserWithItsHelpers) {
  testing_support::TempDir dir;
  // Ignores SIGTERM, as a hung browser would, and leaves a helper running.
  const fs::path helper_file = dir.path() / "helper";
  // The helper's pid goes to a .tmp file that is then renamed, so once the final name exists its
  // content is complete and the polling below cannot read a half-written number. An ignored signal
  // stays ignored in child processes, so the helper disregards SIGTERM as well.
  const auto fake =
      fake_browser(dir.path(), "trap '' TERM\nsleep 1000 &\necho $! > '" + helper_file.string() +
                                   ".tmp'\nmv '" + helper_file.string() + ".tmp' '" +
                                   helper_file.string() + "'\nwhile :; do sleep 1; done\n");
  auto started = BrowserProcess::start(fake.string(), {});
  ASSERT_TRUE(started.ok()) << started.error().text();
  const pid_t pid = started->process->pid();
  for (int i = 0; i < 1000 && !fs::exists(helper_file); ++i) std::this_thread::sleep_for(10ms);
  std::ifstream helper_in(helper_file);
  pid_t helper = 0;
  helper_in >> helper;
  ASSERT_GT(helper, 0);

  // Called while started still owns the process, so both must end without the owner's help.
  BrowserProcess::end_all_running(200ms);
  // Allows up to about 5 s for both to disappear; the checks after it report which one remained.
  for (int i = 0; i < 500 && !(process_gone(pid) && process_gone(helper)); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(process_gone(pid));
  EXPECT_TRUE(process_gone(helper));
  started->process.reset();  // its owner still reaps it
  EXPECT_TRUE(process_gone(pid));
}

}  // namespace
}  // namespace quillet::browser
