/*
 * Checks reading files, replacing them atomically, moving unreadable ones aside and creating
 * private folders. Each test works in a folder of its own. Most write tests follow one pattern:
 * put content in place, make a second write succeed or fail, then check that the file holds either
 * the whole old or the whole new content and that no temporary file remains. Failures that need a
 * lowered limit or dropped privileges are produced in a forked child, which sends its outcome back
 * as text.
 */
#include "core/files.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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
    // The child must not return into the test runner, or the remaining tests would run twice. It
    // leaves through _exit, which also skips the exit handlers and buffered output inherited from
    // the parent.
    const std::string text = work();
    const ssize_t written = ::write(pipe_fds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[256];
  // Reading ends when the last write end closes, which is why the parent closes its own first.
  // Waiting for the child before reading could hang both if the text filled the pipe.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Texts that begin with "setup: " mean the conditions for the test could not be made; the
  // callers that check for that prefix skip instead of failing.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "setup: child failed";
  return text;
}

std::string outcome(const Status& status) {
  return status.ok() ? "written" : status.error().text();
}

// The outcome of `write` in a child process whose files may grow to `bytes`
// only (a write past that fails with EFBIG).
std::string with_file_size_limit(rlim_t bytes, const std::function<Status()>& write) {
  return in_child([&] {
    // The default action of this signal kills the process; once it is ignored, the write returns
    // EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit changes, and the hard one stays as read. The limit applies to files, so
    // the outcome text still fits through the pipe even when it is longer than `bytes`.
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setup: no file size limit");
    return outcome(write());
  });
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs apart. The path is fixed here, before
    // any fork, so a child uses the parent's folder.
    dir_ = fs::temp_directory_path() /
           ("quillet-files-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Counts direct entries, including names that start with a dot, so a leftover temporary file
  // raises the number.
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
  // Going from 14 bytes to none shows that nothing of a longer old content survives.
  ASSERT_TRUE(write_file_atomic(file, "").ok());
  EXPECT_EQ(*read_file(file), "");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FilesTest, StreamedWriteGivesItsBytesAndItsFailureKeepsTheOldFile) {
  const fs::path file = dir_ / "snippets.json";
  std::string expected;
  ASSERT_TRUE(write_file_atomic_streamed(file, [&](FileOut& out) {
                // 200000 single characters, one append of 300000 and a short one of 3 bytes make
                // 500003 bytes through both calls.
                for (int i = 0; i < 200000; ++i) {
                  const char c = static_cast<char>('a' + i % 26);
                  out.push_back(c);
                  expected += c;
                }
                const std::string large(300000, 'z');
                out.append(large.data(), large.size());
                out.append("end", 3);
                expected += large + "end";
                return Status();
              }).ok());
  EXPECT_EQ(*read_file(file), expected);

  // The render's own error must come back unchanged, and the bytes it had already given must not
  // reach the file.
  const Status failed = write_file_atomic_streamed(file, [](FileOut& out) {
    out.append("partial", 7);
    return Status(Error("render failed"));
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "render failed");
  EXPECT_EQ(*read_file(file), expected);
  EXPECT_EQ(entries(), 1u) << "temporary file left behind";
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
  // Without write permission on the folder, no temporary file can be made in it and nothing can be
  // renamed there. An ordinary owner could still overwrite the file in place, so the expected
  // error also rules out such a fallback.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  const std::string result = in_child([&] {
    // Root writes into any folder; write as an ordinary user instead.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      // The user id is dropped last in the condition above, because an ordinary user may no longer
      // change its groups.
      return std::string("setup: cannot leave root");
    }
    return outcome(write_file_atomic(file, "new content"));
  });
  // Restored before any check can leave the test, since TearDown needs write permission to empty
  // the folder.
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
  if (result.starts_with("setup: ")) GTEST_SKIP() << result;
  EXPECT_EQ(result, "Permission denied (os error 13)");
  EXPECT_EQ(*read_file(file), "old content");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FilesTest, WriteFailingHalfWayKeepsOldFileAndRemovesTemporaryFile) {
  const fs::path file = dir_ / "snippets.json";
  ASSERT_TRUE(write_file_atomic(file, "old content").ok());
  // Files may grow to 8 bytes only: the write stops after the first 8.
  const std::string result =
      with_file_size_limit(8, [&] { return write_file_atomic(file, std::string(100, 'n')); });
  if (result.starts_with("setup: ")) GTEST_SKIP() << result;
  EXPECT_EQ(result, "File too large (os error 27)");
  EXPECT_EQ(*read_file(file), "old content");
  EXPECT_EQ(entries(), 1u) << "temporary file left behind";
}

// Megabytes through every way in, so that full buffers go to the writer
// thread and come back to be filled again.
Status write_megabytes(FileOut& out, std::size_t megabytes, std::string& expected) {
  std::size_t n = 0;
  // Steps of 7 visit all 26 letters before repeating (a, h, o, v, c and so on), so lost or swapped
  // stretches show up in the comparison.
  const auto next = [&] { return static_cast<char>('a' + (n++ * 7) % 26); };
  // The length of `expected` measures the progress, so it must come in empty. A round adds at most
  // 5000 + 1 + 2999 bytes, so the total overshoots the target by less than 8000.
  while (expected.size() < megabytes << 20) {
    // Sizes follow from what is already written: the first rounds take chunks of 1, 5 and 21
    // bytes. The changing sizes make buffers fill up at varied points within a call.
    const std::size_t chunk = 1 + expected.size() % 5000;
    char* to = out.room(chunk);
    for (std::size_t i = 0; i < chunk; ++i) to[i] = next();
    // Copied before commit, after which the span is no longer the test's to read. The pointer
    // given to commit marks the end of the bytes filled in.
    expected.append(to, chunk);
    out.commit(to + chunk);
    const char c = next();
    out.push_back(c);
    expected += c;
    const std::string piece(expected.size() % 3000, next());
    out.append(piece.data(), piece.size());
    expected += piece;
  }
  return {};
}

TEST_F(FilesTest, StreamedWriteOfManyBuffersGivesItsBytesInOrder) {
  const fs::path file = dir_ / "snippets.json";
  std::string expected;
  ASSERT_TRUE(write_file_atomic_streamed(file, [&](FileOut& out) {
                return write_megabytes(out, 9, expected);
              }).ok());
  const auto written = read_file(file);
  ASSERT_TRUE(written.ok());
  ASSERT_EQ(written->size(), expected.size());
  // EXPECT_EQ would print both strings, over nine megabytes each, on a mismatch.
  EXPECT_TRUE(*written == expected);

  // A render that fails once buffers are with the writer thread.
  const Status failed = write_file_atomic_streamed(file, [](FileOut& out) {
    std::string ignored;
    (void)write_megabytes(out, 3, ignored);
    return Status(Error("render failed"));
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "render failed");
  EXPECT_EQ(read_file(file)->size(), expected.size());
  EXPECT_EQ(entries(), 1u) << "temporary file left behind";
}

TEST_F(FilesTest, StreamedWriteFailingInTheWriterThreadKeepsOldFile) {
  const fs::path file = dir_ / "snippets.json";
  ASSERT_TRUE(write_file_atomic(file, "old content").ok());
  // Files may grow to a megabyte and a half: the second full buffer fails.
  const std::string result = with_file_size_limit(3 << 19, [&] {
    std::string expected;
    return write_file_atomic_streamed(
        file, [&](FileOut& out) { return write_megabytes(out, 8, expected); });
  });
  if (result.starts_with("setup: ")) GTEST_SKIP() << result;
  // The render itself reports success, so this error can only come from the writing side and must
  // still reach the caller.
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
  // A folder is present but cannot be read as a file, so this is an error and not the "absent"
  // answer.
  EXPECT_FALSE(read_file_if_present(dir_).ok());
  ASSERT_TRUE(write_file_atomic(dir_ / "a.json", "{}").ok());
  // The first star opens the result, the second the optional inside it.
  EXPECT_EQ(**read_file_if_present(dir_ / "a.json"), "{}");
}

// Small files are read onto the heap, large ones into pages of their own;
// both give the file's bytes.
TEST_F(FilesTest, FileBytesHoldTheWholeFile) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{3} << 20}) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 23);
    const fs::path file = dir_ / ("file-" + std::to_string(size));
    ASSERT_TRUE(write_file_atomic(file, content).ok());
    auto bytes = read_file_bytes(file);
    ASSERT_TRUE(bytes.ok()) << bytes.error().text();
    // The view is taken from the moved-to object, so the bytes must survive the move in either
    // kind of storage.
    FileBytes moved = std::move(*bytes);
    EXPECT_EQ(moved.view(), content);
    auto present = read_file_bytes_if_present(file);
    ASSERT_TRUE(present.ok() && *present);
    EXPECT_EQ((*present)->view(), content);
  }
  auto absent = read_file_bytes_if_present(dir_ / "none.json");
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(*absent);
  EXPECT_EQ(read_file_bytes(dir_ / "none.json").error().text(),
            "No such file or directory (os error 2)");
}

TEST_F(FilesTest, MoveAsideRenamesAndWritesOneDataLine) {
  const fs::path file = dir_ / "snippets.json";
  // The fraction of 123456700 ns appears in the name as seven digits, 1234567, in steps of 100 ns.
  ASSERT_TRUE(write_file_atomic(file, "secret typed text {").ok());
  VirtualClock clock(UtcTime(sys_days(2026y / 12 / 17)) + hours(20) + minutes(28) + seconds(17) +
                     nanoseconds(123456700));
  LogCapture capture;
  // The quoted text in the reason holds an escaped quote, so cutting it out must not stop at the
  // first quote character inside it.
  auto moved = move_aside_unreadable(
      file, clock, R"(invalid type: string "secret \" text", expected u32 at line 2 column 9)");
  ASSERT_TRUE(moved.ok()) << moved.error().text();
  ASSERT_TRUE(moved->has_value());
  EXPECT_EQ((*moved)->filename().string(), "snippets.json.unreadable-20261217T202817.1234567Z");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(*read_file(**moved), "secret typed text {");
  ASSERT_EQ(capture.err_lines().size(), 1u);
  EXPECT_EQ(capture.err_lines()[0].rfind("[Data] ", 0), 0u);
  // The word stands both in the file and in the reason; neither may reach the log, while the line
  // and column stay.
  EXPECT_EQ(capture.err_lines()[0].find("secret"), std::string::npos);
  EXPECT_NE(capture.err_lines()[0].find(
                "aside to snippets.json.unreadable-20261217T202817.1234567Z: invalid type: "
                "string, expected u32 at line 2 column 9"),
            std::string::npos)
      << capture.err_lines()[0];
  EXPECT_TRUE(capture.out_lines().empty());

  // The same stamp again does not overwrite the first copy.
  ASSERT_TRUE(write_file_atomic(file, "again").ok());
  // The clock has not moved, so the name is already taken and the new copy gets the suffix "-2".
  auto second = move_aside_unreadable(file, clock);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ((*second)->filename().string(), "snippets.json.unreadable-20261217T202817.1234567Z-2");
  EXPECT_EQ(*read_file(**moved), "secret typed text {");

  auto nothing = move_aside_unreadable(dir_ / "absent.json", clock);
  ASSERT_TRUE(nothing.ok());
  EXPECT_FALSE(nothing->has_value());
}

// A data file kept elsewhere through a symbolic link (a synced folder, say)
// goes on receiving the saves, and a file keeps the permission bits it has.
TEST_F(FilesTest, WriteGoesThroughLinksAndKeepsTheFileMode) {
  const auto mode = [](const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type and keeps the permission bits.
    return info.st_mode & 07777;
  };
  fs::create_directories(dir_ / "elsewhere");
  const fs::path target = dir_ / "elsewhere" / "snippets.json";
  ASSERT_TRUE(write_file_atomic(target, "old").ok());
  // Differs from the 0600 of new files, so the later check can tell a kept mode from a default
  // one.
  fs::permissions(target, fs::perms(0644));
  // A relative link is resolved from the folder that holds it, not from the working directory; the
  // second link is absolute, so both kinds are followed.
  fs::create_symlink("elsewhere/snippets.json", dir_ / "link.json");
  fs::create_symlink(dir_ / "link.json", dir_ / "snippets.json");  // a chain of two

  ASSERT_TRUE(write_file_atomic(dir_ / "snippets.json", "new").ok());
  // Renaming onto the link's own path would have replaced the link with a plain file and left the
  // target old.
  EXPECT_TRUE(fs::is_symlink(dir_ / "snippets.json"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.json"));
  EXPECT_EQ(*read_file(target), "new");
  EXPECT_EQ(mode(target), 0644u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "elsewhere"), {}), 1);

  // A link to a file not there yet creates it; new files are the owner's only.
  fs::create_symlink("elsewhere/new.json", dir_ / "dangling.json");
  ASSERT_TRUE(write_file_atomic(dir_ / "dangling.json", "made").ok());
  EXPECT_EQ(*read_file(dir_ / "elsewhere" / "new.json"), "made");
  EXPECT_EQ(mode(dir_ / "elsewhere" / "new.json"), 0600u);

  fs::create_symlink("loop.json", dir_ / "loop.json");
  EXPECT_EQ(outcome(write_file_atomic(dir_ / "loop.json", "x")),
            "Too many levels of symbolic links (os error 40)");
}

TEST_F(FilesTest, NewFoldersAreTheOwnersOnly) {
  const auto mode = [](const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
  };
  fs::create_directories(dir_ / "shared");
  fs::permissions(dir_ / "shared", fs::perms(0755));
  // A strict umask could hide a wrong mode: 0777 under 077 also gives 0700.
  const mode_t old_mask = ::umask(0);  // a lax umask gives nothing more away
  ASSERT_TRUE(create_private_folders(dir_ / "shared" / "quillet" / "deeper").ok());
  // Only "other" is created; the last part of the path is taken as the file's name.
  ASSERT_TRUE(create_parent_folder(dir_ / "other" / "file.json").ok());
  ::umask(old_mask);
  EXPECT_EQ(mode(dir_ / "shared"), 0755u);  // an existing one is left as it is
  EXPECT_EQ(mode(dir_ / "shared" / "quillet"), 0700u);
  EXPECT_EQ(mode(dir_ / "shared" / "quillet" / "deeper"), 0700u);
  EXPECT_EQ(mode(dir_ / "other"), 0700u);
  EXPECT_TRUE(create_private_folders(dir_ / "shared" / "quillet").ok());  // again

  // The unnamed stream closes at the end of the statement, so the file exists before the next
  // call.
  std::ofstream(dir_ / "a-file") << "x";
  EXPECT_EQ(outcome(create_private_folders(dir_ / "a-file" / "below")),
            "Not a directory (os error 20)");
}

TEST_F(FilesTest, StaleTemporaryFilesOfTheFileAreRemoved) {
  const fs::path file = dir_ / "snippets.json";
  ASSERT_TRUE(write_file_atomic(file, "kept").ok());
  // A match needs a dot, the file's name, ".tmp-" and exactly six letters or digits. The names
  // below break this with five or seven characters, a "-" among the six, another file's name, or
  // no leading dot.
  const std::vector<std::string> stale = {".snippets.json.tmp-a1B2c3", ".snippets.json.tmp-XXXXXX"};
  const std::vector<std::string> others = {".snippets.json.tmp-a1B2c",  // not our naming
                                           ".snippets.json.tmp-a1B2c3d",
                                           ".snippets.json.tmp-a1B2-3",
                                           ".templates.json.tmp-a1B2c3",  // another file's
                                           "snippets.json.tmp-a1B2c3"};
  for (const auto& name : stale) std::ofstream(dir_ / name) << "half";
  for (const auto& name : others) std::ofstream(dir_ / name) << "other";

  remove_stale_temp_files(file);
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  for (const auto& name : others) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  EXPECT_EQ(*read_file(file), "kept");
  remove_stale_temp_files(dir_ / "missing" / "snippets.json");  // no folder: nothing happens
}

}  // namespace
}  // namespace quillet::core
