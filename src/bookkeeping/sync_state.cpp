/*
 * Loads, edits and writes the sync state file and the list of pending changes inside it. The
 * functions that touch the file take its mutex and then call the unlocked helpers; writers read
 * the current file first, so one that cannot be used is moved aside or stops the write.
 * queue_pending_change works in memory alone, and save_pending_queue carries its result to the
 * file through update_sync_state.
 */
#include "bookkeeping/sync_state.h"

#include <mutex>

#include "bookkeeping/bookkeeping_file.h"
#include "bookkeeping/file_lock.h"
#include "core/file_out.h"
#include "core/files.h"
#include "core/ids.h"

namespace quillet::sync {
namespace {

namespace fs = std::filesystem;

// The state in the file; the default state when there is none or it was
// unusable (and moved aside); an error when it is unusable and stays in place.
core::Result<SyncState> read_unlocked(const fs::path& path) {
  // A parse error becomes none, which makes read_bookkeeping_file move the file aside instead of
  // passing the error on.
  auto state = read_bookkeeping_file(path, [](std::string_view text) -> std::optional<SyncState> {
    auto read = core::parse_record<SyncState>(text);
    if (!read) return std::nullopt;
    return std::move(*read);
  });
  if (!state) return state.error();
  return std::move(*state).value_or(SyncState{});
}

// The caller holds the file's mutex. The text is complete before the write begins, so a failure to
// serialize leaves the existing file untouched.
core::Status write_unlocked(const fs::path& path, const SyncState& state,
                            core::FolderSync folder_sync) {
  if (core::Status s = core::create_parent_folder(path); !s) {
    return s.error().prefixed("Failed to create directory: ");
  }
  auto text = core::file_text(state);
  if (!text) return text.error().prefixed("Serialize error: ");
  if (core::Status s = core::write_file_atomic(path, *text, folder_sync); !s) {
    return s.error().prefixed("Write error: ");
  }
  return {};
}

}  // namespace

fs::path sync_state_path(const fs::path& data_dir) {
  return data_dir / "sync_state.json";
}

SyncState load_sync_state(const fs::path& data_dir) {
  const fs::path path = sync_state_path(data_dir);
  std::lock_guard lock(file_mutex(path));
  auto state = read_unlocked(path);
  // A failed move also reads as the default state here, as this function writes nothing back.
  if (!state) return SyncState{};
  return std::move(*state);
}

core::Status save_sync_state(const fs::path& data_dir, const SyncState& state) {
  const fs::path path = sync_state_path(data_dir);
  std::lock_guard lock(file_mutex(path));
  // The state read is discarded; the read is made for its effect of moving an unusable file aside
  // before it is replaced.
  if (auto current = read_unlocked(path); !current) {
    return current.error().prefixed("Write error: ");
  }
  return write_unlocked(path, state, core::FolderSync::now);
}

core::Status update_sync_state(const fs::path& data_dir,
                               const std::function<void(SyncState&)>& change,
                               core::FolderSync folder_sync) {
  const fs::path path = sync_state_path(data_dir);
  std::lock_guard lock(file_mutex(path));
  auto state = read_unlocked(path);
  if (!state) return state.error().prefixed("Write error: ");
  // The mutex is held and not recursive, so `change` must not call a function here that locks the
  // same file.
  change(*state);
  return write_unlocked(path, *state, folder_sync);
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

void queue_pending_change(PendingChangeQueue& queue, PendingChange change) {
  // Older entries of the kind go before the new one is added, or it would be erased too: Vault,
  // Snippets plus a new Vault gives Snippets, Vault.
  std::erase_if(queue.changes,
                [&](const PendingChange& queued) { return queued.file_type == change.file_type; });
  queue.changes.push_back(std::move(change));
  while (queue.changes.size() > queue.max_size) queue.changes.pop_front();
}

core::Status save_pending_queue(const fs::path& data_dir, const PendingChangeQueue& queue,
                                core::FolderSync folder_sync) {
  return update_sync_state(
      data_dir,
      [&](SyncState& state) {
        state.pending_changes.assign(queue.changes.begin(), queue.changes.end());
      },
      folder_sync);
}

}  // namespace quillet::sync

QUILLET_RECORD_CODEC_INSTANCE(quillet::sync::PendingChange);
QUILLET_RECORD_CODEC_INSTANCE(quillet::sync::SyncState);
