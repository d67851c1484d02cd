// The sync cache, sync_cache.json: per data file, the hash of its content and
// its cloud stamp at its last sync, and when that was. A pass compares the
// current local content and cloud stamp with it to tell which side changed.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/record.h"
#include "core/result.h"
#include "bookkeeping/file_type.h"

namespace quillet::sync {

struct FileSyncInfo {
  std::string local_hash;
  std::optional<std::string> cloud_timestamp;
  std::string synced_at;

  static auto describe() {
    using namespace core::fields;
    return record<FileSyncInfo>(
        "FileSyncInfo", field("localHash", &FileSyncInfo::local_hash),
        optional("cloudTimestamp", &FileSyncInfo::cloud_timestamp, core::WriteAbsent::null),
        field("syncedAt", &FileSyncInfo::synced_at));
  }
  friend bool operator==(const FileSyncInfo&, const FileSyncInfo&) = default;
};

struct SyncCache {
  // Keyed by FileType name.
  std::map<std::string, FileSyncInfo> files;

  static auto describe() {
    using namespace core::fields;
    return record<SyncCache>("SyncCache", field("files", &SyncCache::files));
  }
};

struct FileChanges {
  bool local_changed = false;
  bool cloud_changed = false;
};

std::filesystem::path sync_cache_path(const std::filesystem::path& data_dir);
// An empty cache when the file is missing, unreadable or malformed.
SyncCache load_sync_cache(const std::filesystem::path& data_dir);
// "Failed to create directory: ", "Serialize error: " or "Write error: " and
// the cause.
core::Status save_sync_cache(const std::filesystem::path& data_dir, const SyncCache& cache);

// `entry` is the file's cache entry, `local_hash` none without a local file,
// `cloud_stamp` the file's stamp in the cloud metadata; stamps compare as text.
FileChanges detect_file_changes(const FileSyncInfo* entry,
                                const std::optional<std::string>& local_hash,
                                const std::optional<std::string>& cloud_stamp);

void record_synced_file(SyncCache& cache, FileType type, FileSyncInfo info);

}  // namespace quillet::sync
