/*
 * Records local changes either through the live sync manager's queue or straight into the state
 * file, depending on whether the manager lock can be had at once. Both ways apply the same queue
 * rules, and write failures are not passed on to the caller.
 */
#include "bookkeeping/pending_changes.h"

#include <mutex>

#include "bookkeeping/bookkeeping_file.h"
#include "bookkeeping/tombstones.h"

namespace quillet::sync {

PendingChangeRecorder::PendingChangeRecorder(std::filesystem::path data_dir, core::Clock& clock,
                                             core::Random& random)
    : data_dir_(std::move(data_dir)), clock_(clock), random_(random) {}

void PendingChangeRecorder::record_pending_change(FileType type) {
  record_pending_change(type, core::FolderSync::now);
}

void PendingChangeRecorder::record_pending_change(FileType type, core::FolderSync folder_sync) {
  // The lock is tested before manager_queue_, since the pointer may be read only while the lock is
  // held.
  std::unique_lock lock(manager_lock_, std::try_to_lock);
  if (!lock.owns_lock() || manager_queue_ == nullptr) {
    record_to_file(type, folder_sync);
    return;
  }
  // The queue is changed first, so the change remains there even when the save fails.
  queue_pending_change(*manager_queue_, new_pending_change(type, clock_, random_));
  (void)save_pending_queue(data_dir_, *manager_queue_, folder_sync);
}

void PendingChangeRecorder::tidy_interrupted_writes() {
  detail::tidy_once(sync_state_path(data_dir_));
  detail::tidy_once(tombstones_path(data_dir_));
}

// The file-only path: the file's list gets the change in one read and write
// under the file's mutex. A failure to write leaves the file as it was.
void PendingChangeRecorder::record_to_file(FileType type, core::FolderSync folder_sync) {
  // Stamped before waiting for the file's mutex, so the time is that of the recording.
  PendingChange change = new_pending_change(type, clock_, random_);
  (void)update_sync_state(
      data_dir_,
      [&](SyncState& state) {
        PendingChangeQueue queue;
        queue.changes.assign(state.pending_changes.begin(), state.pending_changes.end());
        queue_pending_change(queue, std::move(change));
        state.pending_changes.assign(queue.changes.begin(), queue.changes.end());
      },
      folder_sync);
}

}  // namespace quillet::sync
