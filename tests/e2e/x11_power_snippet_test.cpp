// Power snippets in the real program in a desktop session, fired by their abbreviations
// typed into the GTK test client: launch steps start programs and open
// documents, and the browser of a browser step ends with the program, however
// the program ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/process_list.h"
#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* chromium = "/usr/lib/chromium/chromium";

void write_script(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms(0755));
}

// The file's content once it exists and ends with a line feed, waiting at
// most `limit`; empty when it does not come.
std::string wait_for_file(const fs::path& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

storage::PowerElement launch(const fs::path& path, std::string args = {}) {
  return storage::PowerElement{storage::power::Launch{path.string(), std::move(args)}};
}

class X11PowerSnippetTest : public X11QuilletTest {
 protected:
  void SetUp() override {
    X11QuilletTest::SetUp();
    if (IsSkipped()) return;
    quillet_.change_settings([](storage::Settings& s) {
      s.power_user_enabled = true;
      s.power_snippets_enabled = true;
    });
    bin_ = quillet_.root() / "bin";
    fs::create_directories(bin_);
    const char* path = std::getenv("PATH");
    quillet_.set_environment("PATH", bin_.string() + ":" + (path ? path : "/usr/bin:/bin"));
  }

  fs::path bin_;
};

// A program with its arguments in its own folder, and a document with xdg-open.
TEST_F(X11PowerSnippetTest, LaunchStepsStartProgramsAndOpenDocuments) {
  const fs::path root = quillet_.root();
  // The desktop's opener, as the program finds it in PATH: it notes what it opens.
  write_script(bin_ / "xdg-open",
               "printf '%s\\n' \"$@\" >> '" + (root / "opened").string() + "'\n");
  // A program that notes its working folder and its arguments, one a line.
  const fs::path program = root / "tools" / "make-note";
  write_script(program, "{ pwd; printf '%s\\n' \"$@\"; } > '" + (root / "note.tmp").string() +
                            "'\nmv '" + (root / "note.tmp").string() + "' '" +
                            (root / "note").string() + "'\n");
  const fs::path document = root / "report.txt";
  std::ofstream(document) << "a document\n";
  quillet_.add_power_snippet("plaunch", {launch(program, "one 'two words'"), launch(document)});
  start();

  type("plaunch ");
  // Each launch waits for another window to take the focus (none does) before
  // the next step: generous limits.
  EXPECT_EQ(wait_for_file(root / "note", 60s), (root / "tools").string() + "\none\ntwo words\n");
  EXPECT_EQ(wait_for_file(root / "opened", 60s), document.string() + "\n");
  const std::string output = quillet_.output(200ms);
  EXPECT_EQ(output.find("No file association"), std::string::npos) << output;
}

// Browser steps on Debian's Chromium, which needs these flags as root in a
// container: the step names a wrapper that adds them.
class X11PowerBrowserTest : public X11PowerSnippetTest {
 protected:
  void SetUp() override {
    X11PowerSnippetTest::SetUp();
    if (IsSkipped()) return;
    if (!fs::exists(chromium)) GTEST_SKIP() << "Chromium is not installed (" << chromium << ")";
    profile_ = (quillet_.root() / "cache" / "quillet" / "browser-profile").string();
    const fs::path browser = bin_ / "browser";
    write_script(browser, std::string("exec ") + chromium +
                              " --no-sandbox --disable-gpu --disable-component-update \"$@\"\n");
    storage::BrowserConfig waiting;
    waiting.start_url = "data:text/html,<p>waiting</p>";
    waiting.headless = true;
    waiting.chrome_path = browser.string();
    waiting.actions = {storage::BrowserAction{storage::browser::Delay{600'000}}};
    quillet_.add_power_snippet("bwait", {storage::PowerElement{storage::power::Browser{waiting}}});
    storage::BrowserConfig shot = waiting;
    shot.actions = {storage::BrowserAction{
        storage::browser::Screenshot{(quillet_.root() / "shot.png").string()}}};
    quillet_.add_power_snippet("bshot", {storage::PowerElement{storage::power::Browser{shot}}});
  }

  void TearDown() override {
    // A browser that outlived the program is a failure above; it does not
    // outlive the test.
    for (const std::string& process : processes_naming(profile_)) {
      ::kill(listed_pid(process), SIGKILL);
    }
    X11PowerSnippetTest::TearDown();
  }

  // Starts the waiting step and returns once its browser shows a page.
  void start_waiting_step() {
    type("bwait ");
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& process : processes_naming(profile_)) {
        if (process.find("--type=renderer") != std::string::npos) return;
      }
      std::this_thread::sleep_for(100ms);
    }
    FAIL() << "the browser of the step did not show a page";
  }

  // A browser step works: its screenshot is written.
  void expect_a_step_works() {
    const fs::path shot = quillet_.root() / "shot.png";
    fs::remove(shot);
    type("bshot ");
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!fs::exists(shot) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(fs::exists(shot)) << quillet_.output(200ms);
    EXPECT_EQ(processes_left_naming(profile_, 30s), std::vector<std::string>{});
  }

  std::string profile_;
};

// No other program of the machine can reach the browser of a run: none of
// its processes listens on a TCP port.
TEST_F(X11PowerBrowserTest, TheBrowserOfARunListensOnNoPort) {
  start();
  start_waiting_step();
  if (HasFatalFailure()) return;
  std::vector<pid_t> pids;
  for (const std::string& process : processes_naming(profile_)) pids.push_back(listed_pid(process));
  ASSERT_FALSE(pids.empty());
  EXPECT_EQ(listening_tcp_sockets(pids), std::vector<std::string>{});
}

// On SIGTERM (the shutdown steps) and on SIGKILL (the parent-death signal), and
// the next step's browser starts on the same profile folder.
TEST_F(X11PowerBrowserTest, TheBrowserEndsWithTheProgram) {
  start();
  start_waiting_step();
  if (HasFatalFailure()) return;
  // Generous: a loaded machine running sanitized builds side by side ends it slowly.
  EXPECT_EQ(quillet_.end(SIGTERM, 30s), 0);
  EXPECT_EQ(processes_left_naming(profile_, 30s), std::vector<std::string>{})
      << "the browser outlived the program's SIGTERM";

  start();
  expect_a_step_works();
  start_waiting_step();
  if (HasFatalFailure()) return;
  EXPECT_EQ(quillet_.end(SIGKILL, 30s), 128 + SIGKILL);
  EXPECT_EQ(processes_left_naming(profile_, 30s), std::vector<std::string>{})
      << "the browser outlived the program's SIGKILL";

  start();
  expect_a_step_works();
}

}  // namespace
}  // namespace quillet::testing_support
