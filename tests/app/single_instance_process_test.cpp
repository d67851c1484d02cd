// The program itself, launched again while it runs: the running instance
// starts a fresh copy of itself with its own arguments (not the launch's) and
// ends with 0, the later launch says so and ends with 0, and the copy takes
// over the registration. When the copy cannot start (its executable is gone),
// the running instance stays and takes the next launch again. A launch that
// only prints (--help, -h, --version) or is refused (an unknown option) leaves
// the running instance alone. Every process runs on a data folder and an
// instance folder of the test's own, without a display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kTimeout = 60s;
const std::string kReady =
    "[Startup] Ready without a display: the pages are served for a browser (the QUILLET_UI line "
    "gives the address)";
const std::string kDetected =
    "[SingleInstance] New instance detected, restarting with fresh instance...";

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Orphans (the fresh copies) come to this process, which can then wait for them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    fs::create_directories(dir.path() / "run");
    fs::permissions(dir.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  }

  void TearDown() override {
    for (pid_t group : groups) ::killpg(group, SIGKILL);
    while (::waitpid(-1, nullptr, 0) > 0) {
    }
    ::close(output[0]);
    if (output[1] >= 0) ::close(output[1]);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }

  // Starts the program in a process group of its own, writing to the shared
  // output pipe.
  pid_t launch(const fs::path& program, std::vector<std::string> args = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      if (entry.starts_with("XDG_") || entry.starts_with("DISPLAY=") ||
          entry.starts_with("HOME=")) {
        continue;
      }
      env.emplace_back(entry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + (dir.path() / "run").string());
    env.push_back("XDG_DATA_HOME=" + (dir.path() / "data").string());
    env.push_back("HOME=" + dir.path().string());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    args.insert(args.begin(), program.string());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    EXPECT_EQ(error, 0) << std::strerror(error);
    if (error == 0) groups.push_back(pid);
    return pid;
  }

  // Reads output until `line` has been seen `count` times in all; false when it
  // does not come in time.
  bool wait_for_line(const std::string& line, int count = 1) {
    const auto deadline = Clock::now() + kTimeout;
    for (;;) {
      if (seen(line) >= count) return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{output[0], POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(output[0], buffer, sizeof buffer);
      if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    }
  }

  int seen(const std::string& line) const {
    int count = 0;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) count += l == line ? 1 : 0;
    return count;
  }

  // The exit code of a child; -1 when it does not end in time.
  static int exit_code(pid_t pid) {
    const auto deadline = Clock::now() + kTimeout;
    while (Clock::now() < deadline) {
      int status = 0;
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

  static bool running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

  // The process that holds the instance socket now.
  pid_t instance_holder() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir.path() / "run" / "quillet-none.sock").string();
    std::strcpy(address.sun_path, path.c_str());
    pid_t holder = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      ucred peer{};
      socklen_t size = sizeof peer;
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) holder = peer.pid;
    }
    ::close(fd);
    return holder;
  }

  static std::vector<std::string> command_line(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    return args;
  }

  quillet::testing_support::TempDir dir;
  int output[2] = {-1, -1};
  std::string text;
  std::vector<pid_t> groups;
};

TEST_F(ProgramTest, ALaterLaunchRestartsTheRunningInstanceInItsMode) {
  const pid_t first = launch(QUILLET_PROGRAM, {"--loopback-ui", "--loopback-ui"});
  ASSERT_TRUE(wait_for_line(kReady)) << text;
  EXPECT_EQ(instance_holder(), first);

  const pid_t later = launch(QUILLET_PROGRAM, {"--loopback-ui"});
  EXPECT_EQ(exit_code(later), 0) << text;
  EXPECT_EQ(exit_code(first), 0) << text;
  ASSERT_TRUE(wait_for_line(kReady, 2)) << text;
  EXPECT_EQ(seen(kDetected), 1);
  EXPECT_EQ(seen("[SingleInstance] Spawned new instance successfully"), 1);
  EXPECT_EQ(seen("[SingleInstance] Quillet is already running: it restarts, or first asks in its "
                 "main window when an edit there is not saved"),
            1);

  const pid_t fresh = instance_holder();
  ASSERT_GT(fresh, 0) << text;
  EXPECT_NE(fresh, first);
  EXPECT_NE(fresh, later);
  EXPECT_EQ(command_line(fresh),
            (std::vector<std::string>{QUILLET_PROGRAM, "--loopback-ui", "--loopback-ui"}));
}

// (A short name: the instance socket lives in a folder named after it.)
TEST_F(ProgramTest, PrintsAndRefusalsLeaveItAlone) {
  const pid_t first = launch(QUILLET_PROGRAM, {"--loopback-ui"});
  ASSERT_TRUE(wait_for_line(kReady)) << text;
  for (const std::string option : {"--version", "--help", "-h"}) {
    const pid_t later = launch(QUILLET_PROGRAM, {option});
    EXPECT_EQ(exit_code(later), 0) << text;
  }
  const pid_t refused = launch(QUILLET_PROGRAM, {"--loopback-ui", "--bogus"});
  EXPECT_EQ(exit_code(refused), 2) << text;
  ASSERT_TRUE(wait_for_line("Usage: quillet [--loopback-ui]", 2)) << text;
  ASSERT_TRUE(wait_for_line("quillet: unknown option \"--bogus\"")) << text;
  EXPECT_NE(text.find("Varnel Quillet " QUILLET_VERSION "\n"), std::string::npos) << text;
  EXPECT_EQ(seen(kDetected), 0);
  EXPECT_TRUE(running(first));
  EXPECT_EQ(instance_holder(), first);
}

TEST_F(ProgramTest, AFailedRestartKeepsTheRunningInstance) {
  const fs::path copy = dir.path() / "bin" / "quillet";
  fs::create_directories(copy.parent_path());
  fs::copy_file(QUILLET_PROGRAM, copy);
  const pid_t first = launch(copy, {"--loopback-ui"});
  ASSERT_TRUE(wait_for_line(kReady)) << text;
  fs::remove(copy);  // the fresh copy has nothing to start from

  for (int launches = 1; launches <= 2; ++launches) {
    const pid_t later = launch(QUILLET_PROGRAM, {"--loopback-ui"});
    EXPECT_EQ(exit_code(later), 0) << text;
    ASSERT_TRUE(wait_for_line(
        "[SingleInstance] Failed to spawn new instance: No such file or directory (os error 2)",
        launches))
        << text;
    EXPECT_EQ(seen(kDetected), launches);
    EXPECT_TRUE(running(first));
    EXPECT_EQ(instance_holder(), first);  // registered again, and takes the next launch
  }
  EXPECT_EQ(seen(kReady), 1);
}

}  // namespace
