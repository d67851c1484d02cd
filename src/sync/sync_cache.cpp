/*
 * Keeps the sync cache as JSON on disk and decides from it which side of a file changed since its
 * last sync. The entry left by one pass is what detect_file_changes compares with the present
 * hashes and stamp in the next. Loading falls back to an empty cache, and a file without an entry
 * counts as changed on both sides, while saving reports what went wrong.
 */
#include "sync/sync_cache.h"

#include "core/file_out.h"
#include "core/files.h"
#include "core/json_parse.h"
#include "core/json_write.h"

namespace quillet::sync {

std::filesystem::path sync_cache_path(const std::filesystem::path& data_dir) {
  return data_dir / "sync_cache.json";
}

SyncCache load_sync_cache(const std::filesystem::path& data_dir) {
  auto text = core::read_file_if_present(sync_cache_path(data_dir));
  if (!text || !*text) return {};
  auto value = core::json::parse(**text);
  if (!value) return {};
  auto cache = core::read_value<SyncCache>(*value);
  if (!cache) return {};
  return std::move(cache).value();
}

core::Status save_sync_cache(const std::filesystem::path& data_dir, const SyncCache& cache) {
  const std::filesystem::path path = sync_cache_path(data_dir);
  if (core::Status s = core::create_parent_folder(path); !s) {
    return s.error().prefixed("Failed to create directory: ");
  }
  auto text = core::to_file_text(core::write_value(cache));
  if (!text) return text.error().prefixed("Serialize error: ");
  if (core::Status s = core::write_file_atomic(path, *text); !s) {
    return s.error().prefixed("Write error: ");
  }
  return {};
}

FileChanges detect_file_changes(const FileSyncInfo* entry,
                                const std::optional<std::string>& local_hash,
                                const std::optional<std::string>& cloud_stamp,
                                const std::optional<std::string>& cloud_hash) {
  if (entry == nullptr) return {true, true};
  // A file synced before and now missing here is a local change alone, even if its cloud stamp
  // moved.
  if (!local_hash) return {true, false};
  // Two absent stamps are equal. With stamp "t1" on both sides, hashes "a" and "b" still make a
  // cloud change; if either hash is unknown, the stamp alone decides.
  const bool cloud_changed = entry->cloud_timestamp != cloud_stamp ||
                             (entry->cloud_hash && cloud_hash && *entry->cloud_hash != *cloud_hash);
  return {entry->local_hash != *local_hash, cloud_changed};
}

void record_synced_file(SyncCache& cache, FileType type, FileSyncInfo info) {
  cache.files[std::string(file_type_name(type))] = std::move(info);
}

}  // namespace quillet::sync

QUILLET_RECORD_CODEC_INSTANCE(quillet::sync::FileSyncInfo);
QUILLET_RECORD_CODEC_INSTANCE(quillet::sync::SyncCache);
