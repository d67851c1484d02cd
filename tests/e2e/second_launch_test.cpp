// A second launch of the release build. While it serves its pages on the
// loopback shell without a display, as `bash scripts/run` starts it twice: the
// later launch says the running Quillet restarts and ends with 0, the running
// one ends with 0, and its fresh copy serves the pages again, at a new address
// that a page can load and whose bridge a page can connect to. In a desktop
// session, started again as from the menu: with nothing unsaved it restarts
// and the fresh copy shows its main window; with a new snippet filled in and
// not saved, the running one brings its main window forward and asks there,
// and the snippet saved in that question is kept by the restart.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "desktop_checks.h"
#include "quillet_user.h"
#include "support/child_process.h"
#include "support/desktop_session.h"
#include "support/temp_dir.h"
#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kHandedOver =
    "[SingleInstance] Quillet is already running: it restarts, or first asks in its main window "
    "when an edit there is not saved";

struct PageAddress {
  int port = 0;
  std::string token;
};

std::optional<PageAddress> page_address(const std::string& line) {
  static const std::regex form(R"(QUILLET_UI http://127\.0\.0\.1:(\d+)/\?token=(\S+))");
  std::smatch match;
  if (!std::regex_match(line, match, form)) return std::nullopt;
  return PageAddress{std::stoi(match[1]), match[2]};
}

int lines_equal_to(const std::string& text, const std::string& line) {
  std::istringstream lines(text);
  int count = 0;
  for (std::string l; std::getline(lines, l);) count += l == line ? 1 : 0;
  return count;
}

// The status line's code of a WebSocket upgrade of `path`, sent over a plain socket.
int upgrade_status(int port, const std::string& path) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  const std::string request = "GET " + path +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                              "Sec-WebSocket-Version: 13\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  char answer[64] = {};
  const ssize_t got = ::recv(fd, answer, sizeof answer - 1, 0);
  ::close(fd);
  return got < 12 ? -1 : std::atoi(answer + 9);
}

// The process that holds the instance socket in the folder.
pid_t instance_holder(const fs::path& folder) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (folder / "quillet-none.sock").c_str(),
               sizeof address.sun_path - 1);
  pid_t holder = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) holder = peer.pid;
  }
  ::close(fd);
  return holder;
}

class SecondLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fresh copy, orphaned when the running one ends, comes to this
    // process, which can then end it and wait for it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    fs::create_directories(root_.path() / "run");
    fs::permissions(root_.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
  }

  void TearDown() override {
    if (fresh_ > 0) {
      ::kill(fresh_, SIGKILL);
      ::waitpid(fresh_, nullptr, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }

  Environment environment() const {
    const std::string root = root_.path().string();
    return {{"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
            {"HOME", root},
            {"XDG_DATA_HOME", root + "/data"},
            {"XDG_RUNTIME_DIR", root + "/run"}};
  }

  // The next page address the running program (or its fresh copy, which
  // writes to the same output) announces.
  std::optional<PageAddress> next_address(ChildProcess& program) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::optional<std::string> line = program.read_line(1s);
      if (!line) continue;
      if (std::optional<PageAddress> address = page_address(*line)) return address;
    }
    return std::nullopt;
  }

  TempDir root_;
  pid_t fresh_ = 0;
};

// (A short name: the instance socket lives in a folder named after it.)
TEST_F(SecondLaunchTest, KeepsTheLoopbackMode) {
  std::string error;
  const std::optional<std::string> program = release_program(error);
  ASSERT_TRUE(program) << error;
  std::unique_ptr<ChildProcess> first = ChildProcess::start(
      {*program, "--loopback-ui"}, {.environment = environment(), .capture_output = true});
  ASSERT_TRUE(first);
  const std::optional<PageAddress> before = next_address(*first);
  ASSERT_TRUE(before);
  ASSERT_TRUE(
      wait_until([&] { return instance_holder(root_.path() / "run") == first->pid(); }, 30s));

  const CommandResult later =
      run_command({*program, "--loopback-ui"}, {.environment = environment()}, 60s);
  EXPECT_EQ(later.status, 0);
  EXPECT_EQ(lines_equal_to(later.output, kHandedOver), 1) << later.output;
  EXPECT_EQ(later.output.find("QUILLET_UI"), std::string::npos) << later.output;
  EXPECT_EQ(first->wait(60s), 0);

  const std::optional<PageAddress> after = next_address(*first);
  ASSERT_TRUE(after);
  EXPECT_NE(after->token, before->token);
  ASSERT_TRUE(wait_until(
      [&] {
        fresh_ = instance_holder(root_.path() / "run");
        return fresh_ > 0;
      },
      30s));
  httplib::Client client("127.0.0.1", after->port);
  client.set_connection_timeout(10);
  const httplib::Result page = client.Get("/index.html?label=main&token=" + after->token);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<title>Varnel Quillet</title>"), std::string::npos);
  EXPECT_EQ(upgrade_status(after->port, "/bridge?label=main&token=" + after->token), 101);

  ASSERT_EQ(::kill(fresh_, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(fresh_, &status, 0), fresh_);
  fresh_ = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// (Short names: the instance socket lives in a folder named after the test.)
class DesktopLaunchTest : public X11QuilletTest {
 protected:
  // The program started again in the session, as the desktop's menu starts it.
  CommandResult launch_again() {
    std::string error;
    const std::optional<std::string> program = release_program(error);
    EXPECT_TRUE(program) << error;
    if (!program) return {};
    return run_command({*program}, {.environment = quillet_.environment(display())}, 60s);
  }

  std::string snippets_file() const {
    std::ifstream in(quillet_.data_folder() / "snippets.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

constexpr const char* kMainTitle = "Varnel Quillet";
// The question's Save button in the 1000 x 700 main window.
constexpr WindowPlace kQuestionSave{706, 439};

TEST_F(DesktopLaunchTest, NothingUnsavedRestarts) {
  start();
  if (HasFatalFailure()) return;
  const CommandResult later = launch_again();
  EXPECT_EQ(later.status, 0);
  EXPECT_EQ(lines_equal_to(later.output, kHandedOver), 1) << later.output;
  EXPECT_EQ(quillet_.wait_for_end(60s), 0);
  // The fresh copy writes to the same output, and shows its main window.
  EXPECT_TRUE(quillet_.wait_for_line("[Startup] Ready on the X display", 90s));
  EXPECT_TRUE(QuilletUser(session()).wait_for_window(kMainTitle, true, 60s));
}

TEST_F(DesktopLaunchTest, UnsavedSnippetIsAsked) {
  start();
  if (HasFatalFailure()) return;
  const QuilletUser user(session());
  ASSERT_TRUE(user.fill_new_snippet("kept", "kept text"));
  activate_client();  // the main window goes behind the client

  const CommandResult later = launch_again();
  EXPECT_EQ(later.status, 0);
  EXPECT_EQ(lines_equal_to(later.output, kHandedOver), 1) << later.output;
  ASSERT_TRUE(quillet_.wait_for_line("holds unsaved changes, asking there before restarting", 60s));
  EXPECT_EQ(quillet_.wait_for_end(0ms), std::nullopt) << "it restarted without asking";
  const unsigned long main = user.shown_window(kMainTitle);
  ASSERT_NE(main, 0u);
  EXPECT_TRUE(user.wait_for_activation(main, 60s)) << "the main window did not come forward";

  // Save in the question, clicked until the program restarts: until the page
  // draws the question, the place is the editor's content field.
  std::optional<int> status;
  for (int clicks = 0; clicks < 20 && !status; ++clicks) {
    ASSERT_TRUE(user.click_in_window(kMainTitle, kQuestionSave));
    status = quillet_.wait_for_end(3s);
  }
  EXPECT_EQ(status, 0);
  const std::string stored = snippets_file();
  EXPECT_NE(stored.find("\"abbreviation\": \"kept\""), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"content\": \"kept text\""), std::string::npos) << stored;
  EXPECT_TRUE(quillet_.wait_for_line("[Startup] Ready on the X display", 90s));
}

}  // namespace
}  // namespace quillet::testing_support
