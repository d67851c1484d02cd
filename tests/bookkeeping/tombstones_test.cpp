/*
 * Checks the file that remembers deletions: the forms it is read in, the one form it is written
 * in, and how recording a deletion changes it. Recording loads the list, removes an entry with the
 * same id, appends the new one with the clock's time and saves. Loading answers an unusable file
 * with an empty list, so recording has to move such a file aside first or its content would be
 * lost. The tests compare whole lists, as the order of the entries is part of what is kept.
 */
#include "bookkeeping/tombstones.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "support/temp_dir.h"

namespace quillet::sync {
namespace {

void write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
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
  // One bad entry empties the whole result; the good ones are not picked out. In the array form
  // the fields stand by position: the outer array is the root object with its one list, the
  // innermost array is id, time and kind.
  const std::vector<Case> cases = {
      {"object form with extra keys",
       R"({"tombstones": [{"id": "a", "deletedAt": "t", "fileType": "Snippets", "x": 1}], "y": 2})",
       one},
      {"array forms", R"([[["a", "t", "Snippets"]]])", one},
      {"empty root array", "[]", {}},
      {"tombstone without fileType", R"({"tombstones": [{"id": "a", "deletedAt": "t"}]})", {}},
      {"plain ids mixed with records",
       R"({"tombstones": ["a", {"id": "b", "deletedAt": "t", "fileType": "Snippets"}]})",
       {}},
      {"not UTF-8", "{\"tombstones\": [], \"x\": \"\xC0\"}", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    write(tombstones_path(dir.path()), c.text);
    EXPECT_EQ(load_tombstones(dir.path()), c.expected);
  }
  // A folder without the file gives an empty list too.
  testing_support::TempDir empty;
  EXPECT_TRUE(load_tombstones(empty.path()).empty());
}

TEST(TombstoneFile, SavesIndentedListAndCreatesFolder) {
  testing_support::TempDir dir;
  const auto folder = dir.path() / "quillet";
  // The folder does not exist yet. An empty list still gives a file, with the brackets on one
  // line.
  ASSERT_TRUE(save_tombstones(folder, {}).ok());
  EXPECT_EQ(read(tombstones_path(folder)), "{\n  \"tombstones\": []\n}");
  ASSERT_TRUE(save_tombstones(folder, {{"a", "t", "Templates"}}).ok());
  EXPECT_EQ(read(tombstones_path(folder)),
            "{\n  \"tombstones\": [\n    {\n      \"id\": \"a\",\n      \"deletedAt\": \"t\",\n"
            "      \"fileType\": \"Templates\"\n    }\n  ]\n}");
}

TEST(TombstoneFile, SaveReportsEachStep) {
  testing_support::TempDir dir;
  write(dir.path() / "file", "x");
  // A regular file in the place of a parent folder makes this fail at the first step.
  auto no_folder = save_tombstones(dir.path() / "file" / "quillet", {});
  ASSERT_FALSE(no_folder.ok());
  EXPECT_TRUE(no_folder.error().text().starts_with("Failed to create directory: "));

  // A link into a folder that is not there: nothing to read, nowhere to write.
  std::filesystem::create_symlink("missing/tombstones.json", tombstones_path(dir.path()));
  auto no_write = save_tombstones(dir.path(), {});
  ASSERT_FALSE(no_write.ok());
  EXPECT_TRUE(no_write.error().text().starts_with("Failed to write tombstones: "));

  // Saved into another folder, since the link left above would make a write into this one fail as
  // well.
  auto bad_text = save_tombstones(dir.path() / "x", {{"\xFF", "t", "Snippets"}});
  ASSERT_FALSE(bad_text.ok());
  EXPECT_TRUE(bad_text.error().text().starts_with("Failed to serialize: "));
}

TEST(TombstoneFile, RecordReplacesSameIdOfAnyKindAtTheEnd) {
  testing_support::TempDir dir;
  core::VirtualClock clock(core::UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 6 / 1)));
  ASSERT_TRUE(
      save_tombstones(dir.path(), {{"a", "old", "Templates"}, {"b", "old", "Snippets"}}).ok());
  // The id alone decides what is replaced: the entry of "a" goes although its kind was Templates.
  // "b" moves up and the new entry stands last.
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

// The older form of the file, kept by older clients and in the cloud: each
// plain id is a deletion in every entry file, dated when the file was written.
TEST(TombstoneFile, PlainIdsOfTheOlderFormAreDeletionsInEveryEntryFile) {
  using namespace std::chrono;
  testing_support::TempDir dir;
  write(tombstones_path(dir.path()), R"({"tombstones": ["a", "b"]})");
  // Plain ids carry no time of their own, so the file's write time is set to a known one. The
  // quarter second shows that milliseconds are kept: 09:00:00.250.
  const auto written = sys_days(year(2026) / 3 / 14) + hours(9) + milliseconds(250);
  std::filesystem::last_write_time(tombstones_path(dir.path()),
                                   file_clock::from_sys(time_point_cast<nanoseconds>(written)));

  // The ids are the outer loop and the kinds the inner one: five records for "a", then five for
  // "b". Vault is not among the kinds.
  std::vector<Tombstone> expected;
  for (const char* id : {"a", "b"}) {
    for (const char* type :
         {"Snippets", "GeniusSnippets", "PowerSnippets", "UnprotectedPasswords", "Templates"}) {
      expected.push_back({id, "2026-03-14T09:00:00.250+00:00", type});
    }
  }
  EXPECT_EQ(load_tombstones(dir.path()), expected);
  // Loading takes the date from the file's write time, while parsing is given it by the caller;
  // both must give the same ten records.
  EXPECT_EQ(*parse_tombstones(R"({"tombstones": ["a", "b"]})", core::UtcTime(written)), expected);

  // A new deletion keeps them, and the file is written back in the record form.
  core::VirtualClock clock(core::UtcTime(sys_days(year(2026) / 6 / 1)));
  ASSERT_TRUE(record_tombstone(dir.path(), "c", "Templates", clock).ok());
  expected.push_back({"c", "2026-06-01T00:00:00+00:00", "Templates"});
  // A different fallback date is passed on purpose: had a plain id been written back as it was, it
  // would now get this date and the comparison would fail.
  EXPECT_EQ(*parse_tombstones(read(tombstones_path(dir.path())), core::UtcTime{}), expected);

  // A number is neither a plain id nor a record, so parsing fails with an error where loading
  // would give an empty list.
  const auto bad = parse_tombstones(R"({"tombstones": [1]})", core::UtcTime{});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "invalid type: integer `1`, expected struct Tombstone");
}

// A file that cannot be used is kept under another name before a deletion
// writes a new one in its place.
TEST(TombstoneFile, AnUnreadableFileIsMovedAsideBeforeItIsReplaced) {
  testing_support::TempDir dir;
  // The record lacks its time and kind, which makes the whole file unusable; "a" is therefore not
  // in the new list.
  write(tombstones_path(dir.path()), R"({"tombstones": [{"id": "a"}]})");
  core::VirtualClock clock(core::UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 6 / 1)));
  ASSERT_TRUE(record_tombstone(dir.path(), "b", "Snippets", clock).ok());
  EXPECT_EQ(load_tombstones(dir.path()),
            (std::vector<Tombstone>{{"b", "2026-06-01T00:00:00+00:00", "Snippets"}}));
  // The contents are collected, not the names, because the end of the name is not fixed. The
  // comparison also shows that just one copy was kept, byte for byte.
  std::vector<std::string> kept;
  for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = item.path().filename().string();
    if (name.starts_with("tombstones.json.unreadable-")) kept.push_back(read(item.path()));
  }
  EXPECT_EQ(kept, std::vector<std::string>{R"({"tombstones": [{"id": "a"}]})"});
}

}  // namespace
}  // namespace quillet::sync
