// The cloud's bookkeeping file sync_metadata.json: per data file the stamp of
// the copy last uploaded, and per device the time of its last sync. Old
// (version 1) metadata also lists the per-profile folders in `profiles`.
//
// Beside the fields of the format, the file carries `contentHashes`: per data
// file name, the content hash (sync/content_hash.h) of the copy its last
// writer uploaded, so that a reader can tell a cloud copy that is not the one
// the metadata names (a late upload, a pass that overlapped another). It is
// written after every other key; readers that do not know it skip it, and a
// writer that does not know it leaves it out, so a file without it is read
// with no hashes.
//
// It also carries `vaultVersions`: per device, how many vault uploads of that
// device the cloud's vault holds. A device's upload counts one past the most
// it has seen of its own, and takes over the counts of the pairs it built on;
// so a device tells whether the cloud's vault holds what it synced last (no
// count fell behind the ones it recorded then) or was written by a device
// that had not seen it. Written and read like the hashes.
//
// And `vaultDeletions`: the vault entries deleted on some device, each under
// a hash of its id (so the file names no entry), with the updatedAt it had
// then and the time of the deletion. A merge leaves out such an entry, or an
// older copy of it, wherever it comes from; one changed after the deletion
// stays. The record is dropped after a while. Every writer keeps the ones the
// cloud holds.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "bookkeeping/file_type.h"
#include "core/json_value.h"
#include "core/record.h"
#include "core/record_codec_instance.h"
#include "core/result.h"
#include "core/rfc3339.h"

namespace quillet::sync {

inline constexpr std::string_view kMetadataPath = "sync_metadata.json";

struct VaultDeletion {
  std::string updated_at;
  std::string deleted_at;

  static auto describe() {
    using namespace core::fields;
    return record<VaultDeletion>("VaultDeletion", field("updatedAt", &VaultDeletion::updated_at),
                                 field("deletedAt", &VaultDeletion::deleted_at));
  }
  friend bool operator==(const VaultDeletion&, const VaultDeletion&) = default;
};

struct CloudSyncMetadata {
  std::uint32_t version = 2;
  std::optional<std::string> snippets_updated_at;
  std::optional<std::string> genius_updated_at;
  std::optional<std::string> power_snippets_updated_at;
  std::optional<std::string> unprotected_passwords_updated_at;
  std::optional<std::string> vault_updated_at;
  std::optional<std::string> vault_config_updated_at;
  std::optional<std::string> templates_updated_at;
  std::map<std::string, std::string> last_device_sync;
  std::optional<std::map<std::string, core::json::Value>> profiles;
  // Not in the field table: the array form of the record stays ten long.
  std::map<std::string, std::string> content_hashes;
  std::map<std::string, std::uint64_t> vault_versions;
  std::map<std::string, VaultDeletion> vault_deletions;

  static auto describe() {
    using namespace core::fields;
    using M = CloudSyncMetadata;
    return record<M>(
               "CloudSyncMetadata", field("version", &M::version),
               optional("snippetsUpdatedAt", &M::snippets_updated_at),
               optional("geniusUpdatedAt", &M::genius_updated_at),
               optional("powerSnippetsUpdatedAt", &M::power_snippets_updated_at),
               optional("unprotectedPasswordsUpdatedAt", &M::unprotected_passwords_updated_at),
               optional("vaultUpdatedAt", &M::vault_updated_at),
               optional("vaultConfigUpdatedAt", &M::vault_config_updated_at),
               optional("templatesUpdatedAt", &M::templates_updated_at),
               field("lastDeviceSync", &M::last_device_sync), optional("profiles", &M::profiles))
        .all_positions_required();
  }
};

// Version 2, no stamps, no devices, no profiles.
CloudSyncMetadata default_metadata();

const std::optional<std::string>& metadata_stamp(const CloudSyncMetadata& metadata, FileType type);
void set_metadata_stamp(CloudSyncMetadata& metadata, FileType type, std::string stamp);
// The content hash of the file's copy as its writer recorded it; none when no
// writer did.
std::optional<std::string> metadata_hash(const CloudSyncMetadata& metadata, FileType type);
void set_metadata_hash(CloudSyncMetadata& metadata, FileType type, std::string hash);

// The metadata a pass uploads at its end: `fresh`, what the cloud holds when
// the pass is about to write, with the stamps and hashes of `ours` for the
// files the pass wrote (`written`). When another writer changed such a file's
// entry meanwhile too (it differs in `fresh` from `read`, what the pass read
// at its start), the file gets the later of the two stamps, moved on past the
// other writer's, with this pass's hash, and goes into `contested`. Every
// other field is `fresh`'s, but for the vault versions, which are `ours` when
// the pass wrote the vault, and the vault deletions, which are both's.
CloudSyncMetadata merge_for_upload(const CloudSyncMetadata& fresh, const CloudSyncMetadata& read,
                                   const CloudSyncMetadata& ours, const std::set<FileType>& written,
                                   std::set<FileType>& contested);

// Adds a deletion of the entry `key` names; of two deletions of one entry,
// the one of its later copy stays.
void add_vault_deletion(CloudSyncMetadata& metadata, const std::string& key,
                        VaultDeletion deletion);

// Drops the vault deletions older than `kVaultDeletionsKept` (or whose time
// does not read) as of `now`.
inline constexpr std::chrono::hours kVaultDeletionsKept{24 * 90};
void prune_vault_deletions(CloudSyncMetadata& metadata, core::UtcTime now);

// The reader's message on a malformed file.
core::Result<CloudSyncMetadata> parse_metadata(std::string_view bytes);
// "Failed to serialize data: " and the cause.
core::Result<std::string> serialize_metadata(const CloudSyncMetadata& metadata);

}  // namespace quillet::sync

QUILLET_EXTERN_RECORD_CODEC(quillet::sync::VaultDeletion);
QUILLET_EXTERN_RECORD_CODEC(quillet::sync::CloudSyncMetadata);
