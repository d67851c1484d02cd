// The sync bookkeeping file sync_state.json: the changes made locally since
// the last successful sync (at most one per file kind, at most 1000), the time
// of that sync, whether sync is on and the interval of the background passes.
//
// load_sync_state never fails: a missing, unreadable or malformed file reads
// as the default state; one that exists is first moved aside, so that no
// write replaces what it held (sync/bookkeeping_file.h; when it cannot be
// moved, the writes fail with "Write error: " instead). Every write of the
// file and every read that is written back (update_sync_state,
// save_pending_queue) holds the file's process-wide mutex, so two recorders
// never overwrite each other's entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bookkeeping/file_type.h"
#include "core/clock.h"
#include "core/files.h"
#include "core/random.h"
#include "core/record.h"
#include "core/record_codec_instance.h"
#include "core/result.h"

namespace quillet::sync {

struct PendingChange {
  std::string id;
  FileType file_type = FileType::Snippets;
  std::string timestamp;

  static auto describe() {
    using namespace core::fields;
    return record<PendingChange>("PendingChange", field("id", &PendingChange::id),
                                 field("file_type", &PendingChange::file_type),
                                 field("timestamp", &PendingChange::timestamp));
  }
  friend bool operator==(const PendingChange&, const PendingChange&) = default;
};

struct SyncState {
  std::optional<std::string> last_sync_time;
  std::vector<PendingChange> pending_changes;
  bool sync_enabled = true;
  std::uint64_t sync_interval_secs = 300;

  static auto describe() {
    using namespace core::fields;
    return record<SyncState>(
        "SyncState", optional("lastSyncTime", &SyncState::last_sync_time, core::WriteAbsent::null),
        field("pendingChanges", &SyncState::pending_changes),
        field("syncEnabled", &SyncState::sync_enabled),
        field("syncIntervalSecs", &SyncState::sync_interval_secs));
  }
  friend bool operator==(const SyncState&, const SyncState&) = default;
};

// The pending changes, oldest first.
struct PendingChangeQueue {
  static constexpr std::size_t kMaxSize = 1000;
  std::deque<PendingChange> changes;
  std::size_t max_size = kMaxSize;
};

std::filesystem::path sync_state_path(const std::filesystem::path& data_dir);

SyncState load_sync_state(const std::filesystem::path& data_dir);
// Writes the whole state; "Failed to create directory: ", "Serialize error: "
// or "Write error: " followed by the cause.
core::Status save_sync_state(const std::filesystem::path& data_dir, const SyncState& state);
// Reads the state, lets `change` edit it and writes it back, all under the
// file's mutex; the errors of save_sync_state.
core::Status update_sync_state(const std::filesystem::path& data_dir,
                               const std::function<void(SyncState&)>& change,
                               core::FolderSync folder_sync = core::FolderSync::now);

PendingChange new_pending_change(FileType type, core::Clock& clock, core::Random& random);

PendingChangeQueue load_pending_queue(const std::filesystem::path& data_dir);
// Drops the queued changes of the same kind, appends the new one and drops the
// oldest beyond max_size.
void queue_pending_change(PendingChangeQueue& queue, PendingChange change);
// Replaces the file's pending changes by the queue's, keeping its other values.
core::Status save_pending_queue(const std::filesystem::path& data_dir,
                                const PendingChangeQueue& queue,
                                core::FolderSync folder_sync = core::FolderSync::now);

}  // namespace quillet::sync

QUILLET_EXTERN_RECORD_CODEC(quillet::sync::PendingChange);
QUILLET_EXTERN_RECORD_CODEC(quillet::sync::SyncState);
