#include "core/files.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/clock.h"
#include "core/log.h"

namespace quillet::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Runs `work` in a child process, so that it may drop privileges or lower
// limits without touching the test process, and returns the text it gave.
std::string in_child(const std::function<std::string()>& work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "setup: no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "setup: no fork";
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const std::string text = work();
    const ssize_t written = ::write(pipe_fds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "setup: child failed";
  return text;
}

std::string outcome(const Status& status) {
  return status.ok() ? "written" : status.error().text();
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quillet-files-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  fs::path dir_;
};

TEST_F(FilesTest, WriteReplacesWholeAndLeavesNoTemporaryFile) {
  const fs::path file = dir_ / "snippets.json";
  ASSERT_TRUE(write_file_atomic(file, "first").ok());
  ASSERT_TRUE(write_file_atomic(file, "second, longer").ok());
  EXPECT_EQ(*read_file(file), "second, longer");
  ASSERT_TRUE(write_file_atomic(file, "").ok());
  EXPECT_EQ(*read_file(file), "");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FilesTest, FailedWriteLeavesOldFileWhole) {
  // A non-empty folder standing where the file should go cannot be replaced.
  const fs::path blocked = dir_ / "blocked.json";
  fs::create_directories(blocked / "inside");
  const Status failed = write_file_atomic(blocked, "new");
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().text().find("(os error "), std::string::npos) << failed.error().text();
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));
  EXPECT_EQ(entries(), 1u) << "temporary file left behind";

  // A missing folder: nothing is written, the old file elsewhere is untouched.
  const fs::path file = dir_ / "kept.json";
  ASSERT_TRUE(write_file_atomic(file, "old content").ok());
  EXPECT_FALSE(write_file_atomic(dir_ / "missing" / "kept.json", "new").ok());
  EXPECT_EQ(*read_file(file), "old content");
}

TEST_F(FilesTest, WriteIntoReadOnlyFolderFailsAndKeepsOldFile) {
  const fs::path file = dir_ / "snippets.json";
  ASSERT_TRUE(write_file_atomic(file, "old content").ok());
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  const std::string result = in_child([&] {
    // Root writes into any folder; write as an ordinary user instead.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      return std::string("setup: cannot leave root");
    }
    return outcome(write_file_atomic(file, "new content"));
  });
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
  if (result.starts_with("setup: ")) GTEST_SKIP() << result;
  EXPECT_EQ(result, "Permission denied (os error 13)");
  EXPECT_EQ(*read_file(file), "old content");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FilesTest, WriteFailingHalfWayKeepsOldFileAndRemovesTemporaryFile) {
  const fs::path file = dir_ / "snippets.json";
  ASSERT_TRUE(write_file_atomic(file, "old content").ok());
  const std::string result = in_child([&] {
    // Files may grow to 8 bytes only: the write stops after the first 8.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 8;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setup: no file size limit");
    return outcome(write_file_atomic(file, std::string(100, 'n')));
  });
  if (result.starts_with("setup: ")) GTEST_SKIP() << result;
  EXPECT_EQ(result, "File too large (os error 27)");
  EXPECT_EQ(*read_file(file), "old content");
  EXPECT_EQ(entries(), 1u) << "temporary file left behind";
}

TEST_F(FilesTest, ReadErrors) {
  const auto missing = read_file(dir_ / "none.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
  auto absent = read_file_if_present(dir_ / "none.json");
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());
  EXPECT_FALSE(read_file_if_present(dir_).ok());
  ASSERT_TRUE(write_file_atomic(dir_ / "a.json", "{}").ok());
  EXPECT_EQ(**read_file_if_present(dir_ / "a.json"), "{}");
}

TEST_F(FilesTest, MoveAsideRenamesAndWritesOneDataLine) {
  const fs::path file = dir_ / "snippets.json";
  ASSERT_TRUE(write_file_atomic(file, "secret typed text {").ok());
  VirtualClock clock(UtcTime(sys_days(2026y / 12 / 17)) + hours(20) + minutes(28) + seconds(17) +
                     nanoseconds(123456700));
  LogCapture capture;
  auto moved = move_aside_unreadable(file, clock);
  ASSERT_TRUE(moved.ok()) << moved.error().text();
  ASSERT_TRUE(moved->has_value());
  EXPECT_EQ((*moved)->filename().string(), "snippets.json.unreadable-20261217T202817.1234567Z");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(*read_file(**moved), "secret typed text {");
  ASSERT_EQ(capture.err_lines().size(), 1u);
  EXPECT_EQ(capture.err_lines()[0].rfind("[Data] ", 0), 0u);
  EXPECT_EQ(capture.err_lines()[0].find("secret"), std::string::npos);
  EXPECT_TRUE(capture.out_lines().empty());

  // The same stamp again does not overwrite the first copy.
  ASSERT_TRUE(write_file_atomic(file, "again").ok());
  auto second = move_aside_unreadable(file, clock);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ((*second)->filename().string(), "snippets.json.unreadable-20261217T202817.1234567Z-2");
  EXPECT_EQ(*read_file(**moved), "secret typed text {");

  auto nothing = move_aside_unreadable(dir_ / "absent.json", clock);
  ASSERT_TRUE(nothing.ok());
  EXPECT_FALSE(nothing->has_value());
}

}  // namespace
}  // namespace quillet::core
