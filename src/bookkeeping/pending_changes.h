// Recording that a data file changed locally, for the next sync.
//
// `PendingChangeRecorder` is created once by the application and passed by
// reference to every saver. It also holds the sync manager's lock and, while a
// sync manager exists, a pointer to that manager's pending queue (the manager
// sets it under the exclusive lock when it is created and clears it the same
// way when it goes). record_pending_change never waits for that lock and never
// reports a failure to the saver: with the lock free and a manager present the
// change goes into the manager's queue and the file; otherwise into the file
// alone, read and written back under the file's mutex.
#pragma once

#include <filesystem>
#include <shared_mutex>

#include "bookkeeping/file_type.h"
#include "bookkeeping/sync_state.h"
#include "core/clock.h"
#include "core/files.h"
#include "core/random.h"

namespace quillet::sync {

class PendingChangeRecorder {
 public:
  PendingChangeRecorder(std::filesystem::path data_dir, core::Clock& clock, core::Random& random);
  PendingChangeRecorder(const PendingChangeRecorder&) = delete;
  PendingChangeRecorder& operator=(const PendingChangeRecorder&) = delete;

  void record_pending_change(FileType type);
  // The same, leaving the sync of the data folder to the caller, who has
  // written a file there as well (core::FolderSync).
  void record_pending_change(FileType type, core::FolderSync folder_sync);

  // The sync manager's lock: shared for readers of the manager, exclusive for
  // changes and for sync passes.
  std::shared_mutex& manager_lock() { return manager_lock_; }
  // Only with manager_lock held exclusively: the live manager's queue, or null
  // when no manager exists.
  void set_manager_queue(PendingChangeQueue* queue) { manager_queue_ = queue; }

  const std::filesystem::path& data_dir() const { return data_dir_; }

  // Removes the temporary files that an interrupted write of the bookkeeping
  // files (sync_state.json, tombstones.json) left beside them. Called once the
  // process is the only instance, so that no running writer's file goes.
  void tidy_interrupted_writes();

 private:
  void record_to_file(FileType type, core::FolderSync folder_sync);

  std::filesystem::path data_dir_;
  core::Clock& clock_;
  core::Random& random_;
  std::shared_mutex manager_lock_;
  PendingChangeQueue* manager_queue_ = nullptr;
};

}  // namespace quillet::sync
