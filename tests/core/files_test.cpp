#include "core/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/clock.h"
#include "core/log.h"

namespace quillet::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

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
