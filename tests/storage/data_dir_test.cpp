/*
 * Checks how the data folder is derived from environment values passed as arguments, and that
 * asking for a file path creates its folder.
 */
#include "storage/data_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "support/temp_dir.h"

namespace quillet::storage {
namespace {

// An absolute xdg value wins; null, empty or relative ones fall back to home, and a null or empty
// home gives the current folder.
TEST(DataDir, FollowsTheEnvironment) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"/data", "/home/u", "/data/quillet"},
      {nullptr, "/home/u", "/home/u/.local/share/quillet"},
      {"", "/home/u", "/home/u/.local/share/quillet"},
      {"relative", "/home/u", "/home/u/.local/share/quillet"},
      {nullptr, nullptr, "./quillet"},
      {nullptr, "", "./quillet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(data_dir_from(c.xdg, c.home, nullptr), std::filesystem::path(c.expected));
  }
}

TEST(DataDir, FilePathCreatesTheFolderOrIgnoresFailure) {
  testing_support::TempDir dir;
  const auto folder = dir.path() / "a" / "quillet";
  EXPECT_EQ(data_file_path(folder, "snippets.json"), folder / "snippets.json");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  { std::ofstream(dir.path() / "file") << "x"; }
  // "file" is a regular file, so no folder can be created below it, yet the path is still
  // returned.
  EXPECT_EQ(data_file_path(dir.path() / "file" / "q", "x.json"),
            dir.path() / "file" / "q" / "x.json");
}

}  // namespace
}  // namespace quillet::storage
