// Browser automation against Debian's real Chromium, headless, on pages served
// on 127.0.0.1 by a small server on a thread of the test. Each run gets a fresh
// profile folder and the flags Chromium needs as root in a container.
#include "browser/automation.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "support/child_process.h"
#include "support/local_server.h"
#include "support/process_list.h"
#include "support/temp_dir.h"

namespace quillet::browser {
namespace {

namespace fs = std::filesystem;
namespace act = storage::browser;
using namespace std::chrono_literals;
using storage::BrowserAction;
using testing_support::processes_left_naming;
using testing_support::processes_naming;

// Named by its full path and started directly. The test of a busy profile compares process ids and
// so needs the process it starts to be the browser itself.
constexpr const char* chromium = "/usr/lib/chromium/chromium";

// The page notes what happens to it in window.log, which the long test reads back in order. Some
// parts exist for one check each: "late" appears after 300 ms so that a wait has something to wait
// for, the tall block puts "far" off the screen, "kept" is checked from the start to show that
// checking is no toggle, and the name of "odd" holds an apostrophe and a backslash to test
// selectors.
constexpr const char* form_page = R"html(<!doctype html>
<html><head><title>Form</title></head><body>
<p id="greeting">Hello <b>there</b></p>
<p id="empty"></p>
<a id="link" href="/elsewhere" data-kind="nav">Link</a>
<button id="button" onclick="log.push('clicked')">Button</button>
<button id="ask" onclick="confirm('Sure?')">Ask</button>
<input id="name" onfocus="log.push('focus name')">
<input id="prefilled" value="old text" oninput="log.push('input ' + event.inputType)">
<select id="color" onchange="log.push('change ' + this.value)">
  <option value="red">Red</option><option value="green">Green</option>
</select>
<select id="odd" name="a'b\c"><option value="x">X</option><option value="y">Y</option></select>
<input type="checkbox" id="agree">
<input type="checkbox" id="news" checked>
<input type="checkbox" id="kept" checked>
<div id="hover-target" onmouseover="log.push('hover')" style="width:200px;height:40px">hover</div>
<form id="search" action="/submitted" method="get"><input name="q" id="q"></form>
<div style="height:3000px"></div>
<p id="far">far below</p>
<script>
window.log = [];
setTimeout(() => {
  const late = document.createElement('p');
  late.id = 'late';
  late.textContent = 'late';
  document.body.appendChild(late);
}, 300);
</script>
</body></html>)html";

// Serves the test pages on 127.0.0.1 and remembers the searches submitted.
class PageServer {
 public:
  // The handlers run on the server's threads while the test reads the results, so what they share
  // is kept under the mutex.
  PageServer() {
    server_.Get("/form", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(form_page, "text/html");
    });
    server_.Get("/submitted", [this](const httplib::Request& request, httplib::Response& response) {
      const std::string query = request.get_param_value("q");
      {
        std::lock_guard lock(mutex_);
        searches_.push_back(query);
      }
      response.set_content("<p id=\"done\">got " + query + "</p>", "text/html");
    });
    server_.Get("/ready", [this](const httplib::Request&, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        // Set under the lock before the notice goes out, so a waiter cannot miss it between
        // testing the flag and going to sleep. It is never reset; a later wait returns at once.
        ready_ = true;
      }
      ready_changed_.notify_all();
      response.set_content("ready", "text/plain");
    });
  }

  std::string url(const std::string& path) const { return running_.url() + path; }
  // Returns a copy, so the caller reads it without the lock.
  std::vector<std::string> searches() {
    std::lock_guard lock(mutex_);
    return searches_;
  }
  // Whether a page fetched "/ready" within `limit`.
  bool wait_until_ready(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so a fetch that came earlier counts too. After the
    // limit the answer is false.
    return ready_changed_.wait_for(lock, limit, [this] { return ready_; });
  }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  std::condition_variable ready_changed_;
  bool ready_ = false;
  std::vector<std::string> searches_;
  // Declared last so that it is destroyed first, before the server, the mutex and the lists that
  // the handlers use.
  testing_support::LocalServer running_{server_};
};

// A port on 127.0.0.1 that nothing listens on.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, which asks the system to choose a free one at the bind. The socket never
  // listens and is closed before the port is returned, so a connection to it is refused.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  // The system gives the port in network byte order.
  return ntohs(address.sin_port);
}

// Wraps one kind of action in the common type, so that a braced list can mix kinds.
template <class Action>
BrowserAction action(Action a) {
  return BrowserAction{std::move(a)};
}

// Each test gets its own temporary folder and with it its own profile path, by which the browser's
// processes are found in the process list.
class AutomationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(chromium)) GTEST_SKIP() << "Chromium is not installed (" << chromium << ")";
    // The one candidate, so a test cannot pick up some other browser of the machine.
    environment.candidates = {chromium};
    environment.profile_dir = dir.path() / "profile";
    environment.data_dir = dir.path() / "data";
    environment.extra_flags = {"--no-sandbox", "--disable-gpu", "--disable-component-update"};
    environment.launch_timeout = 60s;  // a busy test machine starts browsers slowly
  }
  // Runs after each test, also after those of runs that failed, so every test here checks as well
  // that its browser processes are gone.
  void TearDown() override {
    EXPECT_EQ(processes_left_naming(environment.profile_dir.string()), std::vector<std::string>{})
        << "a browser outlived its run";
  }

  storage::BrowserConfig config(std::vector<BrowserAction> actions, bool close_after = true) {
    storage::BrowserConfig c;
    c.start_url = server.url("/form");
    c.headless = true;
    c.actions = std::move(actions);
    c.close_after = close_after;
    return c;
  }
  // Uses the fixture's environment as it stands; a test that needs a changed one copies it and
  // calls run_browser_automation itself.
  AutomationResult run(storage::BrowserConfig c) {
    return run_browser_automation(std::move(c), environment, clock);
  }

  testing_support::TempDir dir;
  PageServer server;
  AutomationEnvironment environment;
  // 2026-01-15 09:30:12, from which the name of a screenshot without a path is made:
  // screenshot_20260115_093012.png.
  core::VirtualClock clock{core::UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 1 / 15)) +
                           9h + 30min + 12s};
};

TEST_F(AutomationTest, ALongActionListDoesWhatItSays) {
  // An arrow function is called by the script action and the string it returns is stored.
  // JSON.stringify leaves out undefined values, so "side" appears in the result only if the
  // earlier script has set it.
  const std::string state_script =
      "() => { const $ = (id) => document.getElementById(id); return JSON.stringify({"
      "log: window.log, name: $('name').value, prefilled: $('prefilled').value, "
      "color: $('color').value, odd: $('odd').value, agree: $('agree').checked, "
      "news: $('news').checked, kept: $('kept').checked, side: window.sideEffect}); }";
  const fs::path shot = dir.path() / "shot.png";
  // The order matters. The wait comes first because "late" is not there at the start, and the
  // delay lets the scrolling end before its position is read. The state is read before Enter
  // submits the search, since that loads another page and the log is lost with the old one. The
  // last navigation shows that a page without a server can be read too.
  auto result = run(config({
      action(act::WaitFor{"#late"}),
      action(act::Click{"#button"}),
      action(act::Focus{"#name"}),
      action(act::Type{"#name", "Hello, World! 123"}),
      action(act::Clear{"#prefilled"}),
      action(act::GetText{"#greeting", "greeting"}),
      action(act::GetText{"#empty", "empty"}),
      action(act::GetAttribute{"#link", "data-kind", "kind"}),
      action(act::GetAttribute{"#link", "data-missing", "missing"}),
      action(act::Select{"#color", "green"}),
      action(act::Select{"select[name=\"a'b\\\\c\"]", "y"}),
      action(act::Check{"#agree"}),
      action(act::Check{"#news", false}),
      action(act::Check{"#kept"}),
      action(act::ScrollTo{"#far"}),
      action(act::Delay{700}),
      action(act::Script{"String(window.scrollY > 1000)", "scrolled"}),
      action(act::Hover{"#hover-target"}),
      action(act::Screenshot{shot.string()}),
      action(act::Screenshot{}),
      action(act::Script{"window.sideEffect = 1"}),
      action(act::Script{"1 + 1", "number"}),
      action(act::Script{"async () => 'awaited'", "promise"}),
      action(act::Script{state_script, "state"}),
      action(act::Focus{"#q"}),
      action(act::Type{"#q", "search terms"}),
      action(act::Press{"Enter"}),
      action(act::WaitFor{"#done"}),
      action(act::GetText{"#done", "submitted"}),
      action(act::Navigate{"data:text/html,<p id=d>a data page</p>"}),
      action(act::GetText{"#d", "data"}),
  }));
  // Checked first and fatally: the error text names the failing action, while the comparisons
  // below would only show what is missing.
  ASSERT_EQ(result.error, std::nullopt);
  EXPECT_TRUE(result.success);
  // A missing attribute and an empty element both give an empty string. So does the number 2 from
  // "1 + 1": only a string result is kept as text, which is why other scripts wrap their value in
  // String(). A promise is awaited first. In the log, clearing a field shows as a deletion made by
  // the user, with its input event, and "focus name" stands once although the field was focused
  // and then typed into.
  EXPECT_EQ(
      result.extracted_data,
      (std::map<std::string, std::string>{
          {"greeting", "Hello there"},
          {"empty", ""},
          {"kind", "nav"},
          {"missing", ""},
          {"scrolled", "true"},
          {"number", ""},
          {"promise", "awaited"},
          {"state",
           R"({"log":["clicked","focus name","input deleteContentBackward","change green","hover"],)"
           R"("name":"Hello, World! 123",)"
           R"("prefilled":"","color":"green","odd":"y","agree":true,"news":false,"kept":true,)"
           R"("side":1})"},
          {"submitted", "got search terms"},
          {"data", "a data page"},
      }));
  // Enter submitted the form exactly once, with the whole text typed.
  EXPECT_EQ(server.searches(), std::vector<std::string>{"search terms"});

  const fs::path default_shot =
      dir.path() / "data" / "screenshots" / "screenshot_20260115_093012.png";
  // Paths are listed in the order the pictures were taken. The second action had no path, so its
  // file goes into the data folder, under a name made from the clock.
  EXPECT_EQ(result.screenshots, (std::vector<std::string>{shot.string(), default_shot.string()}));
  for (const auto& path : result.screenshots) {
    std::ifstream in(path, std::ios::binary);
    // The first eight bytes of any PNG file; comparing them shows that an image was written and
    // not, say, its encoded text.
    std::string signature(8, '\0');
    in.read(signature.data(), 8);
    EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n") << path;
  }
}

// One failing action between two that store a value: the run ends at it with
// its text, and the third never runs.
struct FailureCase {
  const char* name;
  // A function and not a finished action, because the test's folder does not exist when the cases
  // are registered. It also delays the choice of a closed port until the test runs.
  std::function<BrowserAction(const fs::path& dir)> failing;
  const char* error;
};

// Found by the test library when it prints a parameter; without it a failure would show the bytes
// of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

// Adds only the parameter to the fixture. TestWithParam would bring a second Test base class
// beside the one of AutomationTest.
class FailingActionTest : public AutomationTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailingActionTest, EndsTheRunAndSkipsTheRest) {
  // Actions are counted from 1, so the failing one in the middle is reported as action 2.
  auto result = run(config({action(act::Script{"'one'", "first"}), GetParam().failing(dir.path()),
                            action(act::Script{"'three'", "third"})}));
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.error, GetParam().error);
  // What was extracted before the failure is still returned; "third" is absent because its action
  // never ran.
  EXPECT_EQ(result.extracted_data, (std::map<std::string, std::string>{{"first", "one"}}));
  EXPECT_TRUE(result.screenshots.empty());
}

// Each text starts with the number of the action and then names the step that failed. Of a
// dialog's message only the first line is quoted: "Hello" and "there" on two lines give "Hello". A
// dialog fails the action that was running when it opened, even where the script or click itself
// would have succeeded.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailingActionTest,
    ::testing::Values(
        FailureCase{"MissingElement", [](const fs::path&) { return action(act::Click{"#nope"}); },
                    "Action 2 failed: Element not found '#nope': no element matches the selector"},
        FailureCase{"WaitTimeout",
                    [](const fs::path&) {
                      return action(act::WaitFor{"#never", 300});
                    },
                    "Action 2 failed: Timeout waiting for element: #never"},
        FailureCase{"ZeroWaitForAMissingElement",
                    [](const fs::path&) {
                      // A wait of zero gives the same timeout text as one of 300 ms; it does not
                      // mean waiting without limit.
                      return action(act::WaitFor{"#never", 0});
                    },
                    "Action 2 failed: Timeout waiting for element: #never"},
        FailureCase{
            "AlertInAScript",
            [](const fs::path&) { return action(act::Script{"alert('Hello\\nthere'); 1"}); },
            "Action 2 failed: Script execution failed: the page opened a JavaScript alert "
            "dialog: Hello"},
        FailureCase{"ConfirmOnAClick", [](const fs::path&) { return action(act::Click{"#ask"}); },
                    "Action 2 failed: Click failed: the page opened a JavaScript confirm dialog: "
                    "Sure?"},
        FailureCase{"ClosedPort",
                    [](const fs::path&) {
                      // The port is picked here, inside the function, shortly before the browser
                      // tries it.
                      return action(
                          act::Navigate{"http://127.0.0.1:" + std::to_string(closed_port()) + "/"});
                    },
                    "Action 2 failed: Navigate failed: net::ERR_CONNECTION_REFUSED"},
        FailureCase{"ThrowingScript",
                    [](const fs::path&) {
                      return action(act::Script{"() => { throw new Error('boom'); }"});
                    },
                    "Action 2 failed: Script execution failed: Uncaught Error: boom"},
        FailureCase{"ScreenshotIntoAMissingFolder",
                    [](const fs::path& dir) {
                      // A folder named in the path is not created. The default folder is: the long
                      // test above gets its second screenshot though nothing there made the data
                      // folder.
                      return action(act::Screenshot{(dir / "missing" / "shot.png").string()});
                    },
                    "Action 2 failed: Failed to save screenshot: No such file or directory (os "
                    "error 2)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A screenshot path comes with the snippet, which an import or a sync may
// bring: the image goes only into an existing folder of the user's own, and
// a link standing at the path is replaced, never written through.
TEST_F(AutomationTest, AScreenshotGoesOnlyIntoAFolderOfTheUsersOwn) {
  fs::create_directories(dir.path() / "elsewhere");
  std::ofstream(dir.path() / "elsewhere" / "target") << "kept";
  // The link leads to an existing file, so writing through it would overwrite "kept"; the checks
  // below look at both ends.
  fs::create_symlink(dir.path() / "elsewhere" / "target", dir.path() / "shot.png");
  auto linked = run(config({action(act::Screenshot{(dir.path() / "shot.png").string()})}));
  EXPECT_TRUE(linked.success) << linked.error.value_or("");
  // The link's name now belongs to a regular file. More than eight bytes means more than the PNG
  // signature.
  EXPECT_FALSE(fs::is_symlink(dir.path() / "shot.png"));
  EXPECT_GT(fs::file_size(dir.path() / "shot.png"), 8u);
  std::ifstream target(dir.path() / "elsewhere" / "target");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "kept");

  // A regular file in the place of the folder, so the path cannot be opened.
  std::ofstream(dir.path() / "a-file") << "x";
  struct Case {
    const char* name;
    fs::path path;
    std::string error;
  };
  std::vector<Case> cases = {
      {"a file for a folder", dir.path() / "a-file" / "shot.png",
       "Action 1 failed: Failed to save screenshot: Not a directory (os error 20)"},
  };
  if (::geteuid() == 0) {  // only root can make a folder another user's
    const fs::path theirs = dir.path() / "theirs";
    fs::create_directories(theirs);
    // The process is root here and could write into the folder whatever its permissions, so the
    // refusal must come from comparing the owner.
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    cases.push_back({"another user's folder", theirs / "shot.png",
                     "Action 1 failed: Failed to save screenshot: the folder " + theirs.string() +
                         " is not the user's own"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = run(config({action(act::Screenshot{c.path.string()})}));
    EXPECT_EQ(result.error, c.error);
    // A refused screenshot leaves no file at its path, not even an empty one.
    EXPECT_FALSE(fs::exists(c.path));
  }
}

class CloseAfterTest : public AutomationTest, public ::testing::WithParamInterface<bool> {};

// The setting makes no difference to what is left: without a close request, too, no process of the
// browser remains once the run has returned.
TEST_P(CloseAfterTest, TheBrowserEndsWithTheRun) {
  auto result = run(config({action(act::GetText{"#greeting", "greeting"})}, GetParam()));
  EXPECT_TRUE(result.success) << result.error.value_or("");
  EXPECT_EQ(processes_left_naming(environment.profile_dir.string()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(WithOrWithoutACloseRequest, CloseAfterTest, ::testing::Bool(),
                         [](const auto& info) {
                           // The names end up in the test's full name, which allows only letters,
                           // digits and underscores.
                           return std::string(info.param ? "CloseRequested" : "NoCloseRequest");
                         });

TEST_F(AutomationTest, RunsAtTheSameTimeTakeTurnsOnTheProfile) {
  AutomationResult first;
  AutomationResult second;
  // Both runs use the same profile folder, which Chromium lets only one browser hold. Without
  // taking turns the later one would fail with the message that the profile is in use.
  std::thread other([&] { first = run(config({action(act::GetText{"#greeting", "g"})})); });
  second = run(config({action(act::GetText{"#greeting", "g"})}));
  // The thread writes its result into a local variable, so it must have ended before that is read.
  other.join();
  EXPECT_TRUE(first.success) << first.error.value_or("");
  EXPECT_TRUE(second.success) << second.error.value_or("");
}

// The counterpart of the failing case with a missing element: with no time to wait the page is
// still looked at once, and an element already there is found.
TEST_F(AutomationTest, AZeroWaitLooksOnce) {
  auto result = run(config({action(act::WaitFor{"#greeting", 0})}));
  EXPECT_TRUE(result.success) << result.error.value_or("");
}

// The renderer of every page of the browser on `profile` ends as by a crash.
void crash_renderers(const std::string& profile) {
  // The processes are found by the profile path in their command lines, so browsers of other tests
  // or users are not touched. Chromium marks the processes that run pages with --type=renderer;
  // the main process stays alive, and the crash is thus one of the page and not of the browser.
  for (const std::string& process : processes_naming(profile)) {
    if (process.find("--type=renderer") != std::string::npos) {
      ::kill(testing_support::listed_pid(process), SIGKILL);
    }
  }
}

TEST_F(AutomationTest, ACrashedPageFailsTheActionAtOnce) {
  // The script tells the server it runs, then waits for ever.
  std::thread crasher([&] {
    // Killing before the fetch would hit the page while the action had not begun. The limit makes
    // the thread end even if the page never calls, so the join below cannot hang.
    if (server.wait_until_ready(60s)) crash_renderers(environment.profile_dir.string());
  });
  // The first script never finishes by itself, so it can end only by the crash or a timeout; the
  // error text tells which. The second must not run.
  auto result = run(config({
      action(act::Script{"async () => { await fetch('/ready'); await new Promise(() => {}); }"}),
      action(act::Script{"'after'", "after"}),
  }));
  // Joined before the checks, as destroying a thread that can still be joined ends the program.
  crasher.join();
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.error, "Action 1 failed: Script execution failed: the page crashed");
  EXPECT_TRUE(result.extracted_data.empty());
}

TEST_F(AutomationTest, ADialogDuringAWaitEndsTheWait) {
  struct Case {
    // For the error message of a failure only; the run does not see it.
    const char* name;
    std::vector<BrowserAction> actions;
    const char* error;
  };
  for (const Case& c : {
           // The script only sets a timer and returns at once, so action 1 succeeds and the alert
           // opens 300 ms later, during action 2. With a wait of 60 seconds the text must name the
           // dialog and not a timeout.
           Case{"waiting for an element",
                {action(act::Script{"setTimeout(() => alert('late'), 300); 1"}),
                 action(act::WaitFor{"#never", 60'000})},
                "Action 2 failed: Wait for element '#never' failed: the page opened a JavaScript "
                "alert dialog: late"},
           Case{"waiting for a page to load",
                {action(act::Navigate{"data:text/html,<script>alert('loading')</script>"})},
                "Action 1 failed: Wait for navigation failed: the page opened a JavaScript alert "
                "dialog: loading"},
       }) {
    SCOPED_TRACE(c.name);
    auto result = run(config(c.actions));
    // The second case opens its alert while the page is still being parsed, which holds up the
    // load; the navigation must report that and not wait for a load that cannot come.
    EXPECT_EQ(result.error, c.error);
  }
}

// A page that closes itself answers nothing more: the action in progress
// fails at once, as at a crash, rather than at the end of the request timeout.
// (A script may close a page that has not navigated since it opened.)
TEST_F(AutomationTest, APageThatClosesItselfFailsTheActionAtOnce) {
  struct Case {
    const char* name;
    std::vector<BrowserAction> actions;
    const char* error;
  };
  for (const Case& c : {
           // The promise never resolves, so after 100 ms the closed page is the only thing that
           // can end the action.
           Case{"while a script runs",
                {action(
                    act::Script{"() => new Promise(() => setTimeout(() => window.close(), 100))"})},
                "Action 1 failed: Script execution failed: the page was closed"},
           Case{"while waiting for an element",
                {action(act::Script{"setTimeout(() => window.close(), 100); 1"}),
                 action(act::WaitFor{"#never", 60'000})},
                "Action 2 failed: Wait for element '#never' failed: the page was closed"},
       }) {
    SCOPED_TRACE(c.name);
    auto blank = config(c.actions);
    // Loading the form page would count as a navigation, after which the browser ignores a
    // script's window.close() and the cases would run into their waits.
    blank.start_url = "about:blank";
    auto result = run(blank);
    EXPECT_EQ(result.error, c.error);
  }
}

// The greatest 64-bit number of milliseconds, added to the present time, would wrap round to a
// moment long past or before the start. The element is there already, so a correct wait returns at
// once and the test stays short.
TEST_F(AutomationTest, HugeWaitsDoNotOverflow) {
  auto result = run(config({
      action(act::WaitFor{"#greeting", std::numeric_limits<std::uint64_t>::max()}),
      action(act::Delay{0}),
      action(act::GetText{"#greeting", "greeting"}),
  }));
  EXPECT_TRUE(result.success) << result.error.value_or("");
  // Shows that the actions after the huge wait ran as well.
  EXPECT_EQ(result.extracted_data.at("greeting"), "Hello there");
}

TEST_F(AutomationTest, NoActionsStillOpensThePageAndSucceeds) {
  // The start page is still opened and the browser ended; an empty list is no error.
  auto result = run(config({}));
  EXPECT_TRUE(result.success) << result.error.value_or("");
  EXPECT_EQ(result.error, std::nullopt);
}

TEST_F(AutomationTest, ScriptValuesCannotBreakOutOfTheirLiterals) {
  // Valid selectors and a name whose backslash before an apostrophe would end
  // a literal that only had its apostrophes escaped.
  auto result = run(config({
      action(act::GetAttribute{"#link", "x\\'); window.pwned = 1; //", "odd"}),
      action(act::Check{R"(#agree, [data-x="\');window.pwned=2;//"])"}),
      action(act::ScrollTo{R"(#far, [data-x="\');window.pwned=3;//"])"}),
      action(act::Script{"String(window.pwned) + ' ' + document.getElementById('agree').checked",
                         "state"}),
  }));
  // The odd attribute name and both selectors are valid, so each action must succeed and not
  // merely fail without harm.
  EXPECT_EQ(result.error, std::nullopt);
  EXPECT_EQ(result.extracted_data.at("odd"), "");
  // A literal that was broken out of would have set window.pwned to 1, 2 or 3. The "true" shows
  // that the selector still reached the checkbox through its first part.
  EXPECT_EQ(result.extracted_data.at("state"), "undefined true");
}

TEST_F(AutomationTest, AStartPageThatFailsIsAWarningAndTheActionsStillRun) {
  // Captures the log from here on, so it must be created before the run whose warning is checked.
  core::LogCapture log;
  auto c = config(
      {action(act::Navigate{server.url("/form")}), action(act::GetText{"#greeting", "greeting"})});
  // The start page cannot be reached, so the first action has to load the form before its text can
  // be read.
  c.start_url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";
  auto result = run(c);
  EXPECT_TRUE(result.success) << result.error.value_or("");
  EXPECT_EQ(result.extracted_data.at("greeting"), "Hello there");
  // The whole list is compared: the failed start gives one warning and nothing else on the error
  // log.
  EXPECT_EQ(log.err_lines(),
            std::vector<std::string>{
                "Warning: Initial navigation wait failed: net::ERR_CONNECTION_REFUSED"});
}

TEST_F(AutomationTest, LaunchFailuresAreReportedNotThrown) {
  core::LogCapture log;
  {
    AutomationEnvironment nowhere = environment;
    // A candidate that does not exist is passed over, and with none left the run ends before a
    // launch is tried.
    nowhere.candidates = {(dir.path() / "no-browser").string()};
    auto result = run_browser_automation(config({}), nowhere, clock);
    EXPECT_EQ(result.error,
              "Chrome/Chromium not found. Please install Chrome or specify a custom path.");
    EXPECT_FALSE(result.success);
  }
  // A path set in the configuration is tried as it stands. There is no falling back to the
  // candidates, although a working browser is among them, and the path is quoted in the error.
  for (const std::string& path : {std::string("/no/such/chrome"), std::string("")}) {
    auto c = config({});
    c.chrome_path = path;
    auto result = run(c);
    EXPECT_EQ(result.error, "Failed to launch browser: could not start '" + path +
                                "': No such file or directory (os error 2)");
  }
  {
    const fs::path fake = dir.path() / "silent-browser";
    // Starts but never answers. The exec puts sleep in the place of the shell, so there is one
    // process to end and no child left behind by a killed shell.
    std::ofstream(fake) << "#!/bin/sh\nexec sleep 1000\n";
    fs::permissions(fake, fs::perms(0755));
    AutomationEnvironment quick = environment;
    // Shortened from the fixture's 60 seconds, as this test waits the full time; it shows in the
    // message as "1 s".
    quick.launch_timeout = 1000ms;
    auto c = config({});
    c.chrome_path = fake.string();
    auto result = run_browser_automation(c, quick, clock);
    EXPECT_EQ(
        result.error,
        "Failed to launch browser: the browser did not answer on its DevTools pipe within 1 s");
    EXPECT_EQ(processes_left_naming(fake.string()), std::vector<std::string>{});
  }
  {
    AutomationEnvironment blocked = environment;
    blocked.profile_dir = dir.path() / "a-file";
    // A regular file where the profile folder should be. This is found while the launch is
    // prepared, hence the different start of the message.
    std::ofstream(blocked.profile_dir) << "";
    auto result = run_browser_automation(config({}), blocked, clock);
    EXPECT_EQ(result.error, "Failed to build browser config: " + blocked.profile_dir.string() +
                                " is not a folder");
  }
}

TEST_F(AutomationTest, AProfileHeldByAnotherBrowserIsSaidSo) {
  const std::string profile = environment.profile_dir.string();
  fs::create_directories(environment.profile_dir);
  // A second browser, started without the code under test, holds the profile. It is headless and
  // on an empty page, as only its lock is needed.
  auto other = testing_support::ChildProcess::start(
      {chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
       "--remote-debugging-port=0", "--user-data-dir=" + profile, "about:blank"},
      {.quiet = true});
  ASSERT_TRUE(other);
  // Chromium marks a profile in use with this link. It is tested as a link, because its target is
  // not a file and exists() would say no. Up to 600 looks with 100 ms between them give the
  // browser about a minute.
  for (int i = 0; i < 600 && !fs::is_symlink(environment.profile_dir / "SingletonLock"); ++i) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(fs::is_symlink(environment.profile_dir / "SingletonLock"));

  auto result = run(config({}));
  // The process named must be the other browser's, so that the user can find it; the run neither
  // ends that browser nor shares its profile.
  EXPECT_EQ(result.error, "Failed to launch browser: the profile folder " + profile +
                              " is in use by another browser (process " +
                              std::to_string(other->pid()) + "); end that browser and try again");
  // Stopped before the fixture's final check, which looks for any process naming this profile and
  // would find this one.
  other->stop();
}

TEST_F(AutomationTest, AWindowedBrowserWithoutADisplaySaysSo) {
  const fs::path without_display = dir.path() / "without-display";
  // The script removes both display variables, whatever the test machine has set, and then becomes
  // the browser. Through exec it keeps its process id and open pipes, and "$@" hands on the flags
  // it was given.
  std::ofstream(without_display) << "#!/bin/sh\nunset DISPLAY WAYLAND_DISPLAY\nexec " << chromium
                                 << " \"$@\"\n";
  fs::permissions(without_display, fs::perms(0755));
  auto c = config({});
  // Headless mode needs no display, so the failure shows only with a window.
  c.headless = false;
  c.chrome_path = without_display.string();
  auto result = run(c);
  // The part after the last colon is the browser's own message, passed on so that the user learns
  // the reason and not just that the browser ended.
  EXPECT_EQ(result.error,
            "Failed to launch browser: the browser ended before it answered on its DevTools pipe: "
            "Missing X server or $DISPLAY");
}

}  // namespace
}  // namespace quillet::browser
