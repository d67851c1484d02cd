/*
 * Starts real shell children with spawn_child and checks how they end, fail to start, inherit
 * descriptors and hand over their status. Processes that the test cannot learn about directly
 * write their pid to a file in a temporary folder, and read_pid polls for it. Their end is polled
 * for as well, with a time limit, because signals and reaping take effect at a moment the test
 * does not control.
 */
#include "platform/posix/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "core/descriptor.h"
#include "platform/posix/support/process_state.h"
#include "support/temp_dir.h"

namespace quillet::platform::posix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::process_gone;

// The pid a process wrote to `file`, once it is there.
pid_t read_pid(const fs::path& file) {
  // Polls for about five seconds and returns 0 if no pid turned up, so callers must check for 0
  // before they use it as a pid.
  pid_t pid = 0;
  for (int i = 0; i < 500 && pid == 0; ++i) {
    std::ifstream in(file);
    // Fails while the file is missing, and also while it is still empty, because the shell creates
    // it before echo writes.
    if (!(in >> pid)) {
      pid = 0;
      std::this_thread::sleep_for(10ms);
    }
  }
  return pid;
}

// A group leader that starts a helper, writes the helper's pid and waits.
pid_t start_group(const fs::path& pid_file, bool ignore_term) {
  SpawnRequest request;
  request.program = "/bin/sh";
  // An ignored signal stays ignored across fork and exec, so the trap in the shell also covers the
  // sleep it starts.
  std::string script = ignore_term ? "trap '' TERM; " : "";
  // The closing wait keeps the shell alive as the group's leader; without it the shell would end
  // and leave just the helper.
  script += "sleep 1000 & echo $! > '" + pid_file.string() + "'; wait";
  request.arguments = {"-c", script};
  request.grouping = ChildGrouping::own_group;
  auto pid = spawn_child(request);
  EXPECT_TRUE(pid.ok());
  return pid.ok() ? pid.value() : 0;
}

TEST(ChildProcess, EndingAGroupEndsTheLeaderAndItsHelpers) {
  for (const bool ignore_term : {false, true}) {
    SCOPED_TRACE(ignore_term ? "leader and helper ignore SIGTERM" : "plain");
    testing_support::TempDir dir;
    const pid_t leader = start_group(dir.path() / "helper", ignore_term);
    const pid_t helper = read_pid(dir.path() / "helper");
    ASSERT_GT(helper, 0);
    EXPECT_FALSE(child_has_ended(leader));
    end_process_group(leader, 0ms, 200ms);
    // Checked at once, so end_process_group must not return before the leader has ended.
    EXPECT_TRUE(process_gone(leader));
    // The helper is the leader's child and not ours. Once orphaned it is reaped by another
    // process, so its end may show a little later.
    for (int i = 0; i < 200 && !process_gone(helper); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(process_gone(helper));
  }
}

TEST(ChildProcess, AStartFailureGivesTheErrno) {
  for (const bool parent_death : {false, true}) {
    SCOPED_TRACE(parent_death ? "with a parent-death signal" : "plain");
    SpawnRequest request;
    request.program = "/no/such/program";
    // A start with a parent-death signal must report the failure in the same way as a plain one.
    if (parent_death) request.parent_death_signal = SIGKILL;
    auto pid = spawn_child(request);
    ASSERT_FALSE(pid.ok());
    EXPECT_EQ(pid.error().code, 2u);
    EXPECT_EQ(pid.error().message, "No such file or directory (os error 2)");
  }
}

// A child with a parent-death signal, in a group of its own, started by the
// calling thread; its pid once it runs.
pid_t start_dying_child(const fs::path& dir) {
  SpawnRequest request;
  request.program = "/bin/sh";
  // The exec keeps the shell's pid, so the pid in the file is that of the long sleep.
  request.arguments = {"-c", "echo $$ > '" + (dir / "child").string() + "'; exec sleep 1000"};
  request.grouping = ChildGrouping::own_group;
  request.parent_death_signal = SIGKILL;
  auto pid = spawn_child(request);
  if (!pid.ok()) return 0;
  // Waits until the child runs, so that the starter thread does not end before the child has
  // written its pid.
  return read_pid(dir / "child");
}

// Looks at the process before the clock, so even a zero limit gets one check.
bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!process_gone(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(ChildProcess, AParentDeathSignalEndsTheChildWhenItsStarterThreadEnds) {
  testing_support::TempDir dir;
  pid_t child = 0;
  // Linux ties the parent-death signal to the thread that started the child, so the end of this
  // thread must be enough although the test process lives on.
  std::thread([&] { child = start_dying_child(dir.path()); }).join();
  ASSERT_GT(child, 0);
  EXPECT_TRUE(gone_within(child, 10s));
  ::waitpid(child, nullptr, 0);
}

TEST(ChildProcess, AParentDeathSignalEndsTheChildWhenItsStarterIsKilled) {
  testing_support::TempDir dir;
  // The starter is a forked copy, which can be killed without ending the test itself.
  const pid_t starter = ::fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    start_dying_child(dir.path());
    // The copy must never leave this block, or it would go on to run the rest of the tests a
    // second time.
    for (;;) ::pause();
  }
  const pid_t child = read_pid(dir.path() / "child");
  ::kill(starter, SIGKILL);
  ::waitpid(starter, nullptr, 0);
  // Asserted after the kill, so that a failure does not leave the starter behind.
  ASSERT_GT(child, 0);
  EXPECT_TRUE(gone_within(child, 10s));
  if (!process_gone(child)) ::kill(child, SIGKILL);
}

// What the child wrote to a pipe, once it ended.
std::string read_all(core::Descriptor& fd) {
  // Reads to the end of the file, which comes once no process holds the write end open any more.
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd.get(), buffer, sizeof buffer)) > 0) text.append(buffer, n);
  return text;
}

std::pair<core::Descriptor, core::Descriptor> make_pipe() {
  int fds[2];
  // Close-on-exec keeps the pipe ends out of the child, apart from those the request passes on.
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  return {core::Descriptor(fds[0]), core::Descriptor(fds[1])};
}

TEST(ChildProcess, InheritedDescriptorsBecomeThreeFourAndSoOn) {
  for (const bool parent_death : {false, true}) {
    SCOPED_TRACE(parent_death ? "with a parent-death signal" : "plain");
    auto [first_read, first_write] = make_pipe();
    auto [second_read, second_write] = make_pipe();
    SpawnRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", "echo three >&3; echo four >&4"};
    // Given in the order opposite to the one they were made in.
    request.inherited_fds = {second_write.get(), first_write.get()};
    if (parent_death) request.parent_death_signal = SIGKILL;
    auto pid = spawn_child(request);
    ASSERT_TRUE(pid.ok()) << pid.error().message;
    // Our own write ends have to be closed before reading, or read_all would wait forever.
    first_write.reset();
    second_write.reset();
    // The position in inherited_fds decides the number: second_write is listed first and becomes
    // 3.
    EXPECT_EQ(read_all(second_read), "three\n");
    EXPECT_EQ(read_all(first_read), "four\n");
    ::waitpid(pid.value(), nullptr, 0);
  }
}

TEST(ChildProcess, ReapingHandsOverTheExitStatus) {
  SpawnRequest request;
  request.program = "/bin/sh";
  request.arguments = {"-c", "exit 7"};
  auto pid = spawn_child(request);
  ASSERT_TRUE(pid.ok());
  std::promise<int> status;
  // The callback gets the raw wait status, from which the macros below take the exit code 7.
  reap_when_done(pid.value(), [&status](int wait_status) { status.set_value(wait_status); });
  auto future = status.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  const int wait_status = future.get();
  ASSERT_TRUE(WIFEXITED(wait_status));
  EXPECT_EQ(WEXITSTATUS(wait_status), 7);
}

}  // namespace
}  // namespace quillet::platform::posix
