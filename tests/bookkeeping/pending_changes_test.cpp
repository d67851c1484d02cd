/*
 * Checks where a recorded change goes: into the sync state file, and also into the manager's
 * in-memory queue when one is set and its lock can be had. The tests hand over a queue under the
 * manager lock, record changes, then compare the queue with what the file holds.
 */
#include "bookkeeping/pending_changes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/random.h"
#include "support/temp_dir.h"

namespace quillet::sync {
namespace {

// The recorder is built from the folder, clock and random source, so those members must stay
// declared before it.
class Recorder : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  core::VirtualClock clock{core::UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 1))};
  core::SeededRandom random{7};
  PendingChangeRecorder recorder{dir.path(), clock, random};

  // Reads the file afresh, so it shows what was stored and not what a queue in memory holds.
  std::vector<FileType> file_types() {
    std::vector<FileType> types;
    for (const auto& c : load_sync_state(dir.path()).pending_changes) types.push_back(c.file_type);
    return types;
  }
};

TEST_F(Recorder, WithoutManagerChangesGoToTheFileAndKeepOtherValues) {
  // Values unlike the defaults, so that a recorder writing a new state instead of changing the
  // stored one would be noticed.
  ASSERT_TRUE(update_sync_state(dir.path(), [](SyncState& s) {
                s.sync_interval_secs = 42;
                s.last_sync_time = "2026-04-01T00:00:00+00:00";
              }).ok());
  recorder.record_pending_change(FileType::Snippets);
  recorder.record_pending_change(FileType::Templates);
  recorder.record_pending_change(FileType::Snippets);
  // The second Snippets change replaces the first and goes to the end: Snippets, Templates,
  // Snippets becomes Templates, Snippets.
  EXPECT_EQ(file_types(), (std::vector{FileType::Templates, FileType::Snippets}));
  const SyncState state = load_sync_state(dir.path());
  EXPECT_EQ(state.sync_interval_secs, 42u);
  EXPECT_EQ(state.last_sync_time, "2026-04-01T00:00:00+00:00");
}

TEST_F(Recorder, ManagerQueueTakesChangeWhenItsLockIsFree) {
  recorder.record_pending_change(FileType::Vault);
  PendingChangeQueue queue = load_pending_queue(dir.path());
  {
    // The block ends the lock before the next change is recorded; holding it longer would lead to
    // the busy case of the next test.
    std::unique_lock lock(recorder.manager_lock());
    recorder.set_manager_queue(&queue);
  }
  recorder.record_pending_change(FileType::Snippets);
  ASSERT_EQ(queue.changes.size(), 2u);
  EXPECT_EQ(queue.changes.back().file_type, FileType::Snippets);
  EXPECT_EQ(file_types(), (std::vector{FileType::Vault, FileType::Snippets}));
}

TEST_F(Recorder, BusyManagerLockSendsChangeToFileOnly) {
  PendingChangeQueue queue;
  {
    std::unique_lock lock(recorder.manager_lock());
    recorder.set_manager_queue(&queue);
  }
  // A reader is enough to make the lock busy. The change is recorded on this same thread, so the
  // recorder must try the lock and give up; waiting for it would hang here.
  std::shared_lock reading(recorder.manager_lock());
  recorder.record_pending_change(FileType::GeniusSnippets);
  EXPECT_TRUE(queue.changes.empty());
  EXPECT_EQ(file_types(), std::vector{FileType::GeniusSnippets});
}

TEST_F(Recorder, ConcurrentFileOnlyRecordsLoseNoKind) {
  const std::vector<FileType> kinds = {FileType::Snippets,      FileType::GeniusSnippets,
                                       FileType::PowerSnippets, FileType::UnprotectedPasswords,
                                       FileType::Vault,         FileType::Templates};
  std::vector<std::thread> threads;
  // Each thread repeats one kind, and repeats of a kind merge, so six entries must remain. Two
  // overlapping read-change-write rounds could drop a kind if they were not serialized.
  for (FileType kind : kinds) {
    threads.emplace_back([&, kind] {
      for (int i = 0; i < 10; ++i) recorder.record_pending_change(kind);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(file_types().size(), kinds.size());
}

// A write cut short by a killed run leaves its temporary file; the next start
// removes it though nothing records a change in that run.
TEST_F(Recorder, TheStartRemovesWhatAnInterruptedWriteLeft) {
  const std::vector<std::string> left = {".sync_state.json.tmp-P5G8Qk",
                                         ".tombstones.json.tmp-a1B2c3"};
  // The temporary file of snippets.json has the same form of name but belongs to another file, so
  // the tidying must leave it.
  const std::vector<std::string> kept = {"sync_state.json", "snippets.json",
                                         ".snippets.json.tmp-Q9w8E7"};
  for (const auto& name : left) std::ofstream(dir.path() / name) << "{";
  for (const auto& name : kept) std::ofstream(dir.path() / name) << "{}";
  recorder.tidy_interrupted_writes();
  for (const auto& name : left) EXPECT_FALSE(std::filesystem::exists(dir.path() / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
}

}  // namespace
}  // namespace quillet::sync
