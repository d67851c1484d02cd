/*
 * Keeps the sync state as one JSON file in the data directory, with the queue of pending changes
 * stored inside it. Loads, saves and updates take the mutex for that file's path and leave the
 * work to helpers that take no lock, so an update can read, change and write under a single lock.
 * The queue itself is edited in memory: it is loaded, added to, and then saved through an update
 * that keeps the other state fields as they are on disk.
 */
#include "sync/sync_state.h"

#include <mutex>

#include "core/files.h"
#include "core/ids.h"
#include "core/json_parse.h"
#include "core/json_write.h"
#include "sync/file_lock.h"

namespace quillet::sync {
namespace {

namespace fs = std::filesystem;

core::Status write_unlocked(const fs::path& path, const SyncState& state) {
  if (core::Status s = core::create_parent_folder(path); !s) {
    return s.error().prefixed("Failed to create directory: ");
  }
  auto text = core::to_file_text(core::write_value(state));
  if (!text) return text.error().prefixed("Serialize error: ");
  if (core::Status s = core::write_file_atomic(path, *text); !s) {
    return s.error().prefixed("Write error: ");
  }
  return {};
}

// A missing, unreadable or malformed file gives a default state, so loading never reports an
// error.
SyncState read_unlocked(const fs::path& path) {
  auto text = core::read_file_if_present(path);
  if (!text || !*text) return SyncState{};
  auto value = core::json::parse(**text);
  if (!value) return SyncState{};
  auto state = core::read_value<SyncState>(*value);
  if (!state) return SyncState{};
  return std::move(*state);
}

}  // namespace

fs::path sync_state_path(const fs::path& data_dir) {
  return data_dir / "sync_state.json";
}

SyncState load_sync_state(const fs::path& data_dir) {
  const fs::path path = sync_state_path(data_dir);
  std::lock_guard lock(file_mutex(path));
  return read_unlocked(path);
}

core::Status save_sync_state(const fs::path& data_dir, const SyncState& state) {
  const fs::path path = sync_state_path(data_dir);
  std::lock_guard lock(file_mutex(path));
  return write_unlocked(path, state);
}

// `change` runs with the lock held, so no other function here can write the file between the read
// and the write.
core::Status update_sync_state(const fs::path& data_dir,
                               const std::function<void(SyncState&)>& change) {
  const fs::path path = sync_state_path(data_dir);
  std::lock_guard lock(file_mutex(path));
  SyncState state = read_unlocked(path);
  change(state);
  return write_unlocked(path, state);
}

PendingChange new_pending_change(FileType type, core::Clock& clock, core::Random& random) {
  return PendingChange{core::new_uuid_v4(random), type, core::to_rfc3339(clock.utc_now())};
}

PendingChangeQueue load_pending_queue(const fs::path& data_dir) {
  SyncState state = load_sync_state(data_dir);
  PendingChangeQueue queue;
  queue.changes.assign(std::make_move_iterator(state.pending_changes.begin()),
                       std::make_move_iterator(state.pending_changes.end()));
  return queue;
}

// Keeps one change per file type: the older one is removed and the new one joins the back, so A,
// B, C plus a new B gives A, C, B. Beyond max_size, entries drop from the front, the longest
// queued first.
void queue_pending_change(PendingChangeQueue& queue, PendingChange change) {
  std::erase_if(queue.changes,
                [&](const PendingChange& queued) { return queued.file_type == change.file_type; });
  queue.changes.push_back(std::move(change));
  while (queue.changes.size() > queue.max_size) queue.changes.pop_front();
}

core::Status save_pending_queue(const fs::path& data_dir, const PendingChangeQueue& queue) {
  return update_sync_state(data_dir, [&](SyncState& state) {
    state.pending_changes.assign(queue.changes.begin(), queue.changes.end());
  });
}

}  // namespace quillet::sync
