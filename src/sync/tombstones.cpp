/*
 * Stores the local tombstone list as one JSON file in the data directory. Loading, saving and
 * updating lock the mutex for that file's path and then call helpers that take no lock, which lets
 * an update hold one lock from read to write. Recording a deletion goes through such an update, so
 * it builds on the list as it is on disk at that moment.
 */
#include "sync/tombstones.h"

#include <mutex>

#include "core/files.h"
#include "core/json_parse.h"
#include "core/json_write.h"
#include "sync/file_lock.h"

namespace quillet::sync {
namespace {

namespace fs = std::filesystem;

// A file that is missing, unreadable or malformed counts as an empty list, and the caller is not
// told which it was.
std::vector<Tombstone> load_unlocked(const fs::path& path) {
  auto text = core::read_file_if_present(path);
  if (!text || !*text) return {};
  auto value = core::json::parse(**text);
  if (!value) return {};
  auto data = core::read_value<TombstoneData>(*value);
  if (!data) return {};
  return std::move(data->tombstones);
}

core::Status save_unlocked(const fs::path& path, const std::vector<Tombstone>& tombstones) {
  if (core::Status s = core::create_parent_folder(path); !s) {
    return s.error().prefixed("Failed to create directory: ");
  }
  auto text = serialize_tombstones(tombstones);
  if (!text) return text.error().prefixed("Failed to serialize: ");
  if (core::Status s = core::write_file_atomic(path, *text); !s) {
    return s.error().prefixed("Failed to write tombstones: ");
  }
  return {};
}

}  // namespace

fs::path tombstones_path(const fs::path& data_dir) {
  return data_dir / "tombstones.json";
}

std::vector<Tombstone> load_tombstones(const fs::path& data_dir) {
  const fs::path path = tombstones_path(data_dir);
  std::lock_guard lock(file_mutex(path));
  return load_unlocked(path);
}

core::Status save_tombstones(const fs::path& data_dir, const std::vector<Tombstone>& tombstones) {
  const fs::path path = tombstones_path(data_dir);
  std::lock_guard lock(file_mutex(path));
  return save_unlocked(path, tombstones);
}

// Takes no lock and touches no file, so it also serves to make the text of a list that is uploaded
// instead of saved.
core::Result<std::string> serialize_tombstones(const std::vector<Tombstone>& tombstones) {
  return core::to_file_text(core::write_value(TombstoneData{tombstones}));
}

// The result reports only a failed save. `change` gets the list by reference, may edit it freely,
// and runs while the lock is held.
core::Status update_tombstones(const fs::path& data_dir,
                               const std::function<void(std::vector<Tombstone>&)>& change) {
  const fs::path path = tombstones_path(data_dir);
  std::lock_guard lock(file_mutex(path));
  std::vector<Tombstone> tombstones = load_unlocked(path);
  change(tombstones);
  return save_unlocked(path, tombstones);
}

core::Status record_tombstone(const fs::path& data_dir, std::string_view id,
                              std::string_view file_type, core::Clock& clock) {
  return update_tombstones(data_dir, [&](std::vector<Tombstone>& tombstones) {
    // Earlier tombstones of this id go first, whatever their file type, so a repeated deletion
    // leaves one entry with the newest time and type.
    std::erase_if(tombstones, [&](const Tombstone& t) { return t.id == id; });
    tombstones.push_back(
        Tombstone{std::string(id), core::to_rfc3339(clock.utc_now()), std::string(file_type)});
  });
}

}  // namespace quillet::sync
