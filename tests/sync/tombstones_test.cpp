/*
 * Checks how a list of tombstones goes to disk and comes back, using real files in temporary
 * folders. Raw text placed at tombstones_path shows what load_tombstones accepts, while saved
 * files are compared byte for byte or loaded again. Loading has no error to return, so input it
 * can't use gives an empty list; saving returns a result whose error text names the step that
 * failed. Recording builds on both, as it changes the list already in the folder, and a virtual
 * clock makes its stamps predictable.
 */
#include "sync/tombstones.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "sync/support/temp_dir.h"

namespace quillet::sync {
namespace {

// The stream is a temporary, so it is flushed and closed before this returns and the code under
// test sees the whole file.
void write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(TombstoneFile, LoadsObjectAndArrayFormsOrNothing) {
  const std::vector<Tombstone> one = {{"a", "t", "Snippets"}};
  struct Case {
    const char* what;
    std::string text;
    std::vector<Tombstone> expected;
  };
  // In the array form the root's first element is the list, and each tombstone is an array in the
  // order id, deletedAt, fileType.
  const std::vector<Case> cases = {
      {"object form with extra keys",
       R"({"tombstones": [{"id": "a", "deletedAt": "t", "fileType": "Snippets", "x": 1}], "y": 2})",
       one},
      {"array forms", R"([[["a", "t", "Snippets"]]])", one},
      {"empty root array", "[]", {}},
      {"tombstone without fileType", R"({"tombstones": [{"id": "a", "deletedAt": "t"}]})", {}},
      {"plain ids of the legacy migration", R"({"tombstones": ["a", "b"]})", {}},
      {"not UTF-8", "{\"tombstones\": [], \"x\": \"\xC0\"}", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    write(tombstones_path(dir.path()), c.text);
    EXPECT_EQ(load_tombstones(dir.path()), c.expected);
  }
  testing_support::TempDir empty;
  EXPECT_TRUE(load_tombstones(empty.path()).empty());
}

TEST(TombstoneFile, SavesIndentedListAndCreatesFolder) {
  testing_support::TempDir dir;
  const auto folder = dir.path() / "quillet";
  ASSERT_TRUE(save_tombstones(folder, {}).ok());
  EXPECT_EQ(read(tombstones_path(folder)), "{\n  \"tombstones\": []\n}");
  // The second save goes to the same folder, so the exact comparison also shows that saving
  // replaces the old content rather than adding to it.
  ASSERT_TRUE(save_tombstones(folder, {{"a", "t", "Templates"}}).ok());
  EXPECT_EQ(read(tombstones_path(folder)),
            "{\n  \"tombstones\": [\n    {\n      \"id\": \"a\",\n      \"deletedAt\": \"t\",\n"
            "      \"fileType\": \"Templates\"\n    }\n  ]\n}");
}

TEST(TombstoneFile, SaveReportsEachStep) {
  testing_support::TempDir dir;
  write(dir.path() / "file", "x");
  // A regular file stands where a parent folder is needed, so the directory can't be created.
  auto no_folder = save_tombstones(dir.path() / "file" / "quillet", {});
  ASSERT_FALSE(no_folder.ok());
  EXPECT_TRUE(no_folder.error().text().starts_with("Failed to create directory: "));

  // A directory with the tombstone file's own name lets the folder step pass and makes the write
  // fail.
  std::filesystem::create_directory(tombstones_path(dir.path()));
  auto no_write = save_tombstones(dir.path(), {});
  ASSERT_FALSE(no_write.ok());
  EXPECT_TRUE(no_write.error().text().starts_with("Failed to write tombstones: "));

  // The byte 0xFF never occurs in UTF-8, so this id can't be put into JSON.
  auto bad_text = save_tombstones(dir.path() / "x", {{"\xFF", "t", "Snippets"}});
  ASSERT_FALSE(bad_text.ok());
  EXPECT_TRUE(bad_text.error().text().starts_with("Failed to serialize: "));
}

TEST(TombstoneFile, RecordReplacesSameIdOfAnyKindAtTheEnd) {
  testing_support::TempDir dir;
  core::VirtualClock clock(core::UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 6 / 1)));
  ASSERT_TRUE(
      save_tombstones(dir.path(), {{"a", "old", "Templates"}, {"b", "old", "Snippets"}}).ok());
  ASSERT_TRUE(record_tombstone(dir.path(), "a", "Snippets", clock).ok());
  EXPECT_EQ(load_tombstones(dir.path()),
            (std::vector<Tombstone>{{"b", "old", "Snippets"},
                                    {"a", "2026-06-01T00:00:00+00:00", "Snippets"}}));
}

TEST(TombstoneFile, ConcurrentRecordsKeepEveryId) {
  testing_support::TempDir dir;
  core::VirtualClock clock(core::UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 6 / 1)));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread needs its own copy of t, which the loop goes on changing. The ids are t * 100 +
    // i, so thread 2 records 200 to 209 and no two threads share one; a record lost between
    // another thread's load and save would leave fewer than 40.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(
            record_tombstone(dir.path(), std::to_string(t * 100 + i), "Snippets", clock).ok());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(load_tombstones(dir.path()).size(), 40u);
}

}  // namespace
}  // namespace quillet::sync
