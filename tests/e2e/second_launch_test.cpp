// A second launch of the release build while it serves its pages on the
// loopback shell without a display, as `bash scripts/run` starts it twice: the
// later launch says the running Quillet was restarted and ends with 0, the
// running one ends with 0, and its fresh copy serves the pages again, at a
// new address that a page can load and whose bridge a page can connect to.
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
#include <regex>
#include <sstream>
#include <string>

#include "desktop_checks.h"
#include "support/child_process.h"
#include "support/desktop_session.h"
#include "support/temp_dir.h"

namespace quillet::testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
  EXPECT_EQ(lines_equal_to(later.output, "[SingleInstance] The running Quillet was restarted"), 1)
      << later.output;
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

}  // namespace
}  // namespace quillet::testing_support
