// The sync cache, sync_cache.json: per data file, the hash of its content and
// its cloud stamp at its last sync, and when that was. A pass compares the
// current local content and cloud stamp with it to tell which side changed.
//
// Each entry also keeps the content hash of the cloud copy as this device
// last saw it (`cloudHash`), so that a cloud copy that changed while its stamp
// did not is noticed, and whether the next pass is to read the cloud copy
// back to check it (`verifyNext`: after an upload, which another device's late
// or overlapping upload may have replaced). The vault's two files have one
// entry together, under "Vault", which also keeps the vault versions
// (sync/cloud_metadata.h) of the pair last synced (`vaultVersions`).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "bookkeeping/file_type.h"
#include "core/record.h"
#include "core/record_codec_instance.h"
#include "core/result.h"

namespace quillet::sync {

struct FileSyncInfo {
  std::string local_hash;
  std::optional<std::string> cloud_timestamp;
  std::string synced_at;
  std::optional<std::string> cloud_hash;
  bool verify_next = false;
  std::optional<std::map<std::string, std::uint64_t>> vault_versions;

  static auto describe() {
    using namespace core::fields;
    return record<FileSyncInfo>(
        "FileSyncInfo", field("localHash", &FileSyncInfo::local_hash),
        optional("cloudTimestamp", &FileSyncInfo::cloud_timestamp, core::WriteAbsent::null),
        field("syncedAt", &FileSyncInfo::synced_at),
        optional("cloudHash", &FileSyncInfo::cloud_hash),
        field("verifyNext", &FileSyncInfo::verify_next, false),
        optional("vaultVersions", &FileSyncInfo::vault_versions));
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
// `cloud_stamp` the file's stamp in the cloud metadata (stamps compare as
// text) and `cloud_hash` the content hash the metadata names for it: the
// cloud changed when the stamp moved, or when both the entry and the
// metadata know a hash and the two differ.
FileChanges detect_file_changes(const FileSyncInfo* entry,
                                const std::optional<std::string>& local_hash,
                                const std::optional<std::string>& cloud_stamp,
                                const std::optional<std::string>& cloud_hash = std::nullopt);

void record_synced_file(SyncCache& cache, FileType type, FileSyncInfo info);

}  // namespace quillet::sync

QUILLET_EXTERN_RECORD_CODEC(quillet::sync::FileSyncInfo);
QUILLET_EXTERN_RECORD_CODEC(quillet::sync::SyncCache);
