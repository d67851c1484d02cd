/*
 * Checks how the sync state file is read, written and updated, and how the queue of pending
 * changes is kept short. Loading never reports an error here: a file it cannot use reads as the
 * default state, while saving names the step that failed. An update loads, changes and saves as
 * one step, which the test with several threads depends on. The tests work on real files in
 * temporary folders, so the exact bytes and the names left behind can be compared.
 */
#include "bookkeeping/sync_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/random.h"
#include "support/temp_dir.h"

namespace quillet::sync {
namespace {

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before a test reads it.
void write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The timestamp is not a real time; the tests that use it only need some text there.
PendingChange change(std::string id, FileType type) {
  return PendingChange{id, type, "t"};
}

TEST(SyncStateFile, MalformedFilesReadAsDefaultState) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"negative interval",
       R"({"pendingChanges": [], "syncEnabled": false, "syncIntervalSecs": -5})"},
      {"fractional interval",
       R"({"pendingChanges": [], "syncEnabled": false, "syncIntervalSecs": 2.5})"},
      {"unknown file type",
       R"({"pendingChanges": [{"id": "1", "file_type": "Notes", "timestamp": "t"}],)"
       R"( "syncEnabled": false, "syncIntervalSecs": 5})"},
      {"change without timestamp",
       R"({"pendingChanges": [{"id": "1", "file_type": "Vault"}], "syncEnabled": false,)"
       R"( "syncIntervalSecs": 5})"},
      {"no syncEnabled", R"({"pendingChanges": [], "syncIntervalSecs": 5})"},
      {"repeated key",
       R"({"pendingChanges": [], "syncEnabled": false, "syncEnabled": false, "syncIntervalSecs": 5})"},
      {"not JSON", "{"},
  };
  // Each case gets its own folder, so a file left or renamed by one cannot affect the next.
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    testing_support::TempDir dir;
    write(sync_state_path(dir.path()), text);
    // The whole state is compared: the readable parts of a bad file, such as its false
    // syncEnabled, must not be taken over.
    EXPECT_EQ(load_sync_state(dir.path()), SyncState{});
  }
}

TEST(SyncStateFile, ReadsStoredValuesAndWritesInKeyOrder) {
  testing_support::TempDir dir;
  write(sync_state_path(dir.path()),
        R"({"extra": 1, "lastSyncTime": null, "pendingChanges": [{"id": "1",)"
        R"( "file_type": "Templates", "timestamp": "t", "more": []}], "syncEnabled": false,)"
        R"( "syncIntervalSecs": 60})");
  SyncState state = load_sync_state(dir.path());
  EXPECT_FALSE(state.last_sync_time);
  ASSERT_EQ(state.pending_changes.size(), 1u);
  EXPECT_EQ(state.pending_changes[0].file_type, FileType::Templates);
  EXPECT_FALSE(state.sync_enabled);
  EXPECT_EQ(state.sync_interval_secs, 60u);

  // Saving what was loaded drops the unknown keys "extra" and "more", keeps the missing sync time
  // as an explicit null and writes no newline at the end.
  ASSERT_TRUE(save_sync_state(dir.path(), state).ok());
  std::ifstream in(sync_state_path(dir.path()), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text,
            "{\n  \"lastSyncTime\": null,\n  \"pendingChanges\": [\n    {\n      \"id\": \"1\",\n"
            "      \"file_type\": \"Templates\",\n      \"timestamp\": \"t\"\n    }\n  ],\n"
            "  \"syncEnabled\": false,\n  \"syncIntervalSecs\": 60\n}");
}

TEST(PendingQueue, KeepsNewestChangePerKindInOrder) {
  PendingChangeQueue queue;
  queue_pending_change(queue, change("1", FileType::Snippets));
  queue_pending_change(queue, change("2", FileType::Templates));
  queue_pending_change(queue, change("3", FileType::Snippets));
  ASSERT_EQ(queue.changes.size(), 2u);
  // Change 1 is gone because change 3 is of the same kind; the newer one takes the last place, not
  // the place of the old one.
  EXPECT_EQ(queue.changes[0].id, "2");
  EXPECT_EQ(queue.changes[1].id, "3");
}

TEST(PendingQueue, FileOf1200OtherChangesKeepsNewest999AndTheNewOne) {
  testing_support::TempDir dir;
  SyncState state;
  for (int i = 0; i < 1200; ++i) {
    state.pending_changes.push_back(change(std::to_string(i), FileType::Vault));
  }
  ASSERT_TRUE(save_sync_state(dir.path(), state).ok());
  PendingChangeQueue queue = load_pending_queue(dir.path());
  // Loading neither merges changes of one kind nor cuts the list; both happen when a change is
  // queued.
  EXPECT_EQ(queue.changes.size(), 1200u);
  queue_pending_change(queue, change("new", FileType::Snippets));
  ASSERT_EQ(queue.changes.size(), 1000u);
  // Of the ids 0 to 1199 the oldest 201 are dropped, 0 to 200, which leaves 999 and the new one.
  // The Vault changes are not merged with each other, as only the queued kind, Snippets, is
  // replaced.
  EXPECT_EQ(queue.changes.front().id, "201");
  EXPECT_EQ(queue.changes.back().id, "new");
}

TEST(SyncStateFile, SaveReportsEachStep) {
  testing_support::TempDir dir;
  write(dir.path() / "file", "x");
  // A regular file stands where a parent folder is needed, so creating the folder fails even for
  // root.
  auto no_folder = save_sync_state(dir.path() / "file" / "quillet", SyncState{});
  ASSERT_FALSE(no_folder.ok());
  EXPECT_TRUE(no_folder.error().text().starts_with("Failed to create directory: "));

  SyncState bad_text;
  // The byte 0xFF occurs in no valid UTF-8 text, so the state cannot be rendered as JSON.
  bad_text.last_sync_time = "\xFF";
  auto not_rendered = save_sync_state(dir.path(), bad_text);
  ASSERT_FALSE(not_rendered.ok());
  EXPECT_TRUE(not_rendered.error().text().starts_with("Serialize error: "));
  // Rendering comes before writing, so a state that cannot be rendered leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(sync_state_path(dir.path())));

  // A link into a folder that is not there: nothing to read, nowhere to write.
  std::filesystem::create_symlink("missing/sync_state.json", sync_state_path(dir.path()));
  // The data folder exists, so the first step passes and the failure comes from the write.
  auto not_written = save_sync_state(dir.path(), SyncState{});
  ASSERT_FALSE(not_written.ok());
  EXPECT_TRUE(not_written.error().text().starts_with("Write error: "));
}

// A file that cannot be used is kept under another name before anything is
// written in its place; temporary files of an interrupted write go.
TEST(SyncStateFile, AnUnreadableFileIsMovedAsideBeforeItIsReplaced) {
  testing_support::TempDir dir;
  // Valid JSON, but syncEnabled is a string instead of a boolean.
  const std::string unreadable = R"({"pendingChanges": [], "syncEnabled": "no"})";
  write(sync_state_path(dir.path()), unreadable);
  write(dir.path() / ".sync_state.json.tmp-Zq81x0", "{");
  ASSERT_TRUE(
      update_sync_state(dir.path(), [](SyncState& state) { state.sync_interval_secs = 60; }).ok());
  // The update starts from the default state, with nothing taken from the unreadable file.
  SyncState expected;
  expected.sync_interval_secs = 60;
  EXPECT_EQ(load_sync_state(dir.path()), expected);
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(item.path().filename().string());
  }
  // The new file and the renamed old one; a third name would be the temporary file left in place.
  // The order of a folder listing is not fixed, so the next line picks out the renamed one.
  ASSERT_EQ(names.size(), 2u);
  const std::string kept = names[0] == "sync_state.json" ? names[1] : names[0];
  EXPECT_TRUE(kept.starts_with("sync_state.json.unreadable-")) << kept;
  std::ifstream in(dir.path() / kept, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), unreadable);
}

TEST(SyncStateFile, ConcurrentUpdatesLoseNothing) {
  testing_support::TempDir dir;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        EXPECT_TRUE(update_sync_state(dir.path(), [&](SyncState& state) {
                      // Pushed straight into the list and not through queue_pending_change, which
                      // would merge changes of one kind and hide a lost update. The ids run from 0
                      // to 24, 100 to 124 and so on, so 4 times 25 distinct changes must remain.
                      state.pending_changes.push_back(
                          change(std::to_string(t * 100 + i), FileType::Vault));
                    }).ok());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(load_sync_state(dir.path()).pending_changes.size(), 100u);
}

TEST(PendingChange, HasFreshIdAndCurrentTime) {
  core::VirtualClock clock(core::UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 1 / 2)));
  core::SeededRandom random(1);
  PendingChange a = new_pending_change(FileType::Vault, clock, random);
  // Same kind, same clock time: only the next draw from the random source sets the two apart.
  PendingChange b = new_pending_change(FileType::Vault, clock, random);
  EXPECT_EQ(a.timestamp, "2026-01-02T00:00:00+00:00");
  EXPECT_EQ(a.id.size(), 36u);
  EXPECT_NE(a.id, b.id);
}

}  // namespace
}  // namespace quillet::sync
