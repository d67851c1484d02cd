// Real program starts: the own executable, output captured with the exit
// status, a program started and let go (it runs, and ends without being
// waited for), and the error text of a program that does not exist. A copy of
// the program writes where we write; the file manager's opener to /dev/null.
#include "platform/posix/posix_processes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace quillet::platform::posix {
namespace {

TEST(PosixProcessesTest, OwnExecutable) {
  PosixProcesses processes;
  const SysResult<std::filesystem::path> path = processes.current_executable();
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path.value().filename(), "platform_posix_posix_processes_test");
}

TEST(PosixProcessesTest, AReplacedExecutableIsTheFileNowAtItsPath) {
  testing_support::TempDir dir;
  const std::filesystem::path program = dir.path() / "quillet";
  std::ofstream(program) << "new";
  const std::filesystem::path marked = program.string() + " (deleted)";
  EXPECT_EQ(replaced_executable(marked), program);
  EXPECT_EQ(replaced_executable(program), program);
  // Removed, not replaced: the link stays as it is, and starting it fails.
  const std::filesystem::path gone = (dir.path() / "gone").string() + " (deleted)";
  EXPECT_EQ(replaced_executable(gone), gone);
  std::filesystem::create_directory(dir.path() / "folder");
  const std::filesystem::path folder = (dir.path() / "folder").string() + " (deleted)";
  EXPECT_EQ(replaced_executable(folder), folder);
}

TEST(PosixProcessesTest, RunCapturedKeepsBothStreamsAndTheStatus) {
  PosixProcesses processes;
  const std::vector<std::string> args{"-c", "printf 'out\\n'; printf 'err' >&2; exit 3"};
  const SysResult<CapturedOutput> output = processes.run_captured("sh", args);
  ASSERT_TRUE(output.ok());
  EXPECT_EQ(output.value().out, "out\n");
  EXPECT_EQ(output.value().err, "err");
  EXPECT_EQ(output.value().exit_status, 3);
}

TEST(PosixProcessesTest, ArgumentsReachTheProgramAsTheyAre) {
  PosixProcesses processes;
  const std::vector<std::string> args{"a b", "$(id)", "; true", ""};
  const SysResult<CapturedOutput> output = processes.run_captured("printf", [&] {
    std::vector<std::string> all{"[%s]"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }());
  ASSERT_TRUE(output.ok());
  EXPECT_EQ(output.value().out, "[a b][$(id)][; true][]");
}

TEST(PosixProcessesTest, AMissingProgramIsAnErrorWithTheSystemText) {
  PosixProcesses processes;
  const SysStatus started = processes.spawn_detached("/nonexistent/quillet-missing", {});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().code, 2u);
  EXPECT_EQ(started.error().message, "No such file or directory (os error 2)");
  EXPECT_FALSE(processes.run_captured("quillet-missing-program", {}).ok());
}

TEST(PosixProcessesTest, ADetachedProgramRunsAndIsReaped) {
  testing_support::TempDir dir;
  const std::filesystem::path marker = dir.path() / "ran";
  PosixProcesses processes;
  const std::vector<std::string> args{"-c", "echo $$ > \"$0\"", marker.string()};
  ASSERT_TRUE(processes.spawn_detached("sh", args).ok());
  pid_t child = 0;
  for (int i = 0; i < 500 && child == 0; ++i) {
    std::ifstream in(marker);
    if (!(in >> child)) {
      child = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_NE(child, 0);
  // Reaped by the process: no zombie is left behind.
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = !std::filesystem::exists("/proc/" + std::to_string(child));
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

// Where the started program's standard output and error lead, once it wrote them.
std::optional<std::string> outputs_of(const std::filesystem::path& marker) {
  for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(marker);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? std::optional<std::string>(text.str()) : std::nullopt;
}

std::string link_of(const char* path) {
  std::error_code error;
  return std::filesystem::read_symlink(path, error).string();
}

// The shell's own descriptors, read before any redirection, written to $0.
constexpr const char* kWriteOutputs =
    "o=$(readlink /proc/$$/fd/1); e=$(readlink /proc/$$/fd/2); printf '%s\\n%s\\n' \"$o\" \"$e\" > "
    "\"$0.part\"; mv \"$0.part\" \"$0\"";

TEST(PosixProcessesTest, TheFileManagersOutputIsNotOurs) {
  testing_support::TempDir dir;
  const std::filesystem::path opener = dir.path() / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nexec sh -c \"$(cat '" << (dir.path() / "write").string()
                        << "')\" \"$1/outputs\"\n";
  std::ofstream(dir.path() / "write") << kWriteOutputs;
  std::filesystem::permissions(opener, std::filesystem::perms(0755));
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  ::setenv("PATH", (dir.path().string() + ":" + saved).c_str(), 1);
  PosixProcesses processes;
  const SysStatus opened = processes.open_folder(dir.path());
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(outputs_of(dir.path() / "outputs"), "/dev/null\n/dev/null\n");

  // Our own program started again writes where we do.
  const std::vector<std::string> args{"-c", kWriteOutputs, (dir.path() / "own").string()};
  ASSERT_TRUE(processes.spawn_detached("sh", args).ok());
  EXPECT_EQ(outputs_of(dir.path() / "own"),
            link_of("/proc/self/fd/1") + "\n" + link_of("/proc/self/fd/2") + "\n");
}

}  // namespace
}  // namespace quillet::platform::posix
