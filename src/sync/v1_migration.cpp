#include "sync/v1_migration.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "core/log.h"
#include "core/rfc3339.h"
#include "sync/entry_kinds.h"
#include "sync/record_merge.h"
#include "sync/tombstone_merge.h"

namespace quillet::sync {
namespace {

constexpr std::string_view kJson = "application/json";

void log_sync(const std::string& line) {
  core::log_err(core::LogTag::sync, line);
}

std::string profile_path(const std::string& profile, std::string_view file) {
  return profile + "/" + std::string(file);
}

// The profile whose vault the root takes: the first that has a
// vault_config.json, so that the two files come from one vault; none when no
// profile has one.
core::Result<std::optional<std::string>> vault_profile(const CloudSyncMetadata& metadata,
                                                       SyncApiClient& api) {
  for (const auto& [profile, value] : *metadata.profiles) {
    const std::string path = profile_path(profile, data_file_name(FileType::VaultConfig));
    auto copy = api.download_file(path);
    if (copy) return std::optional<std::string>(profile);
    if (copy.error().text() != kFileNotFound) return copy.error().prefixed(path + ": ");
  }
  return std::optional<std::string>();
}

// The profiles' copies of one file combined: entry files merged entry by entry
// (the later updatedAt wins); of the vault files the copy of `vault_from`
// (without it, the first copy). A profile without the file is passed over;
// any other failure to get a copy that reads as the file ends the migration.
core::Result<std::optional<std::string>> combined_copy(
    FileType type, const CloudSyncMetadata& metadata, SyncApiClient& api,
    const std::optional<std::string>& vault_from) {
  std::optional<std::string> best;
  for (const auto& [profile, value] : *metadata.profiles) {
    if (!is_entry_file(type) && vault_from && profile != *vault_from) continue;
    const std::string path = profile_path(profile, data_file_name(type));
    auto copy = api.download_file(path);
    if (!copy) {
      if (copy.error().text() == kFileNotFound) continue;
      return copy.error().prefixed(path + ": ");
    }
    if (core::Status s = check_cloud_copy(type, *copy); !s) return s.error().prefixed(path + ": ");
    if (!best) {
      best = std::move(*copy);
      continue;
    }
    if (!is_entry_file(type)) continue;
    auto merged = merge_records(type, *best, *copy, {}, {});
    if (!merged) return merged.error().prefixed(path + ": ");
    best = std::move(merged->data);
  }
  return best;
}

}  // namespace

core::Status upload_metadata(SyncApiClient& api, const CloudSyncMetadata& metadata) {
  auto text = serialize_metadata(metadata);
  if (!text) return text.error();
  return api.upload_file(kMetadataPath, *text, kJson);
}

core::Result<CloudSyncMetadata> migrate_v1_cloud_format(const CloudSyncMetadata& metadata,
                                                        SyncApiClient& api, core::UtcTime now) {
  CloudSyncMetadata migrated = default_metadata();
  if (!metadata.profiles) return migrated;
  // A profile's deletion is no deletion of another profile's entry: the ids
  // the root copies keep lose their tombstones.
  std::set<std::string> kept;
  auto vault_from = vault_profile(metadata, api);
  if (!vault_from) return vault_from.error();
  for (FileType type : sync_file_types()) {
    auto copy = combined_copy(type, metadata, api, *vault_from);
    if (!copy) return copy.error();
    if (!*copy) continue;
    for (std::string& id : entry_ids(type, **copy)) kept.insert(std::move(id));
    if (core::Status s = api.upload_file(data_file_name(type), **copy, kJson); !s) {
      return s.error();
    }
    if (auto newest = newest_updated_at(type, **copy)) {
      set_metadata_stamp(migrated, type, std::max(*newest, core::to_rfc3339(now)));
    }
    log_sync(fmt::format("Migrated {} to root", data_file_name(type)));
  }

  std::vector<Tombstone> combined;
  const std::string stamp = core::to_rfc3339(now);
  for (const auto& [profile, value] : *metadata.profiles) {
    const std::string path = profile_path(profile, "tombstones.json");
    auto bytes = api.download_file(path);
    if (!bytes) {
      if (bytes.error().text() == kFileNotFound) continue;
      return bytes.error().prefixed(path + ": ");
    }
    auto list = parse_tombstone_data_bytes(*bytes, stamp);
    if (list) merge_tombstones(combined, *list);
  }
  std::erase_if(combined, [&](const Tombstone& t) { return kept.contains(t.id); });
  if (!combined.empty()) {
    auto text = serialize_tombstones(combined);
    if (!text) return text.error().prefixed("Failed to serialize tombstones: ");
    if (core::Status s = api.upload_file("tombstones.json", *text, kJson); !s) return s.error();
  }

  // The profile folders go only once the new metadata no longer names them,
  // so that a failed run is tried again with every copy still there.
  if (core::Status s = upload_metadata(api, migrated); !s) return s.error();
  for (const auto& [profile, value] : *metadata.profiles) {
    log_sync(fmt::format("Deleting old cloud profile folder: {}", profile));
    for (FileType type : sync_file_types()) {
      (void)api.delete_file(profile_path(profile, data_file_name(type)));
    }
    (void)api.delete_file(profile_path(profile, "tombstones.json"));
  }
  return migrated;
}

}  // namespace quillet::sync
