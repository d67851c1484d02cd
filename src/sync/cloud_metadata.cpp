/*
 * Reads, writes and merges the sync metadata: a stamp and a content hash for each file kind, the
 * vault's versions and its deletion marks. The three maps are handled apart from the record's own
 * decoding, so an unreadable one does not fail the whole read. Merging lays the kinds just written
 * over a fresh copy of the metadata and notes which of them had changed in between.
 */
#include "sync/cloud_metadata.h"

#include <chrono>
#include <span>

#include "core/file_out.h"
#include "core/json_parse.h"
#include "core/json_write.h"
#include "core/rfc3339.h"

namespace quillet::sync {
namespace {

constexpr std::string_view kContentHashesKey = "contentHashes";
constexpr std::string_view kVaultVersionsKey = "vaultVersions";
constexpr std::string_view kVaultDeletionsKey = "vaultDeletions";

// Gives a pointer to member, so that the reading and the writing function share one table. The
// switch has no default, which lets a compiler warn about a new kind; Templates leaves it for the
// final return.
std::optional<std::string> CloudSyncMetadata::*stamp_member(FileType type) {
  switch (type) {
    case FileType::Snippets:
      return &CloudSyncMetadata::snippets_updated_at;
    case FileType::GeniusSnippets:
      return &CloudSyncMetadata::genius_updated_at;
    case FileType::PowerSnippets:
      return &CloudSyncMetadata::power_snippets_updated_at;
    case FileType::UnprotectedPasswords:
      return &CloudSyncMetadata::unprotected_passwords_updated_at;
    case FileType::Vault:
      return &CloudSyncMetadata::vault_updated_at;
    case FileType::VaultConfig:
      return &CloudSyncMetadata::vault_config_updated_at;
    case FileType::Templates:
      break;
  }
  return &CloudSyncMetadata::templates_updated_at;
}

}  // namespace

CloudSyncMetadata default_metadata() {
  return CloudSyncMetadata{};
}

// The reference points into the metadata passed in and must not outlive it.
const std::optional<std::string>& metadata_stamp(const CloudSyncMetadata& metadata, FileType type) {
  return metadata.*stamp_member(type);
}

void set_metadata_stamp(CloudSyncMetadata& metadata, FileType type, std::string stamp) {
  metadata.*stamp_member(type) = std::move(stamp);
}

// Hashes are keyed by the kind's data file name, so a renamed file would no longer find its stored
// hash.
std::optional<std::string> metadata_hash(const CloudSyncMetadata& metadata, FileType type) {
  auto found = metadata.content_hashes.find(std::string(data_file_name(type)));
  if (found == metadata.content_hashes.end()) return std::nullopt;
  return found->second;
}

void set_metadata_hash(CloudSyncMetadata& metadata, FileType type, std::string hash) {
  metadata.content_hashes[std::string(data_file_name(type))] = std::move(hash);
}

// Kinds not in written keep what fresh holds. A written kind takes our stamp and hash, and is
// added to contested when its stamp or hash differs between read and fresh. The set is only added
// to, so the caller decides what it holds beforehand.
CloudSyncMetadata merge_for_upload(const CloudSyncMetadata& fresh, const CloudSyncMetadata& read,
                                   const CloudSyncMetadata& ours, const std::set<FileType>& written,
                                   std::set<FileType>& contested) {
  CloudSyncMetadata merged = fresh;
  for (FileType type : written) {
    const std::optional<std::string>& theirs = metadata_stamp(fresh, type);
    // A missing stamp becomes an empty text, which sorts before any other, so a contested kind
    // then takes its stamp from theirs.
    std::string stamp = metadata_stamp(ours, type).value_or("");
    if (theirs != metadata_stamp(read, type) ||
        metadata_hash(fresh, type) != metadata_hash(read, type)) {
      contested.insert(type);
      if (theirs && *theirs >= stamp) {
        // Fallback for a stamp that does not parse as a time: a text with a character appended
        // sorts after the text itself, as "abc0" does after "abc". A readable stamp is instead
        // moved on by one nanosecond.
        stamp = *theirs + "0";
        if (auto at = core::parse_rfc3339(*theirs)) {
          stamp = core::to_rfc3339(*at + std::chrono::nanoseconds(1));
        }
      }
    }
    set_metadata_stamp(merged, type, std::move(stamp));
    if (auto hash = metadata_hash(ours, type)) set_metadata_hash(merged, type, std::move(*hash));
  }
  // The versions are replaced as a whole, and only along with the vault itself; otherwise those in
  // fresh stay. Deletion marks are united in either case, so a mark known to one side only is
  // kept.
  if (written.contains(FileType::Vault)) merged.vault_versions = ours.vault_versions;
  for (const auto& [key, deletion] : ours.vault_deletions)
    add_vault_deletion(merged, key, deletion);
  return merged;
}

void add_vault_deletion(CloudSyncMetadata& metadata, const std::string& key,
                        VaultDeletion deletion) {
  // The mark is passed as a copy, so it is still intact for the comparison when the key already
  // exists. The later updated_at wins, and on a tie the stored mark stays.
  auto [at, added] = metadata.vault_deletions.try_emplace(key, deletion);
  if (!added && at->second.updated_at < deletion.updated_at) at->second = std::move(deletion);
}

void prune_vault_deletions(CloudSyncMetadata& metadata, core::UtcTime now) {
  // A mark whose time cannot be read is dropped, since its age could never run out. One exactly
  // kVaultDeletionsKept old is still kept, as is one dated in the future, whose age is negative.
  std::erase_if(metadata.vault_deletions, [&](const auto& deletion) {
    const auto at = core::parse_rfc3339(deletion.second.deleted_at);
    return !at || now - *at > kVaultDeletionsKept;
  });
}

core::Result<CloudSyncMetadata> parse_metadata(std::string_view bytes) {
  auto value = core::json::parse_bytes(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!value) return value.error();
  auto metadata = core::read_value<CloudSyncMetadata>(*value);
  if (!metadata || value->kind() != core::json::Kind::object) return metadata;
  // Hashes that do not read as a map of texts are as good as none.
  if (const core::json::Value* hashes = value->find(kContentHashesKey)) {
    if (auto read = core::read_value<std::map<std::string, std::string>>(*hashes)) {
      metadata->content_hashes = std::move(*read);
    }
  }
  if (const core::json::Value* versions = value->find(kVaultVersionsKey)) {
    if (auto read = core::read_value<std::map<std::string, std::uint64_t>>(*versions)) {
      metadata->vault_versions = std::move(*read);
    }
  }
  if (const core::json::Value* deletions = value->find(kVaultDeletionsKey)) {
    if (auto read = core::read_value<std::map<std::string, VaultDeletion>>(*deletions)) {
      metadata->vault_deletions = std::move(*read);
    }
  }
  return metadata;
}

core::Result<std::string> serialize_metadata(const CloudSyncMetadata& metadata) {
  nlohmann::ordered_json json = core::write_value(metadata);
  // Empty maps add no key here; parse_metadata accepts a missing key.
  if (!metadata.content_hashes.empty()) {
    json[std::string(kContentHashesKey)] = core::write_value(metadata.content_hashes);
  }
  if (!metadata.vault_versions.empty()) {
    json[std::string(kVaultVersionsKey)] = core::write_value(metadata.vault_versions);
  }
  if (!metadata.vault_deletions.empty()) {
    json[std::string(kVaultDeletionsKey)] = core::write_value(metadata.vault_deletions);
  }
  auto text = core::to_file_text(json);
  if (!text) return text.error().prefixed("Failed to serialize data: ");
  return text;
}

}  // namespace quillet::sync

QUILLET_RECORD_CODEC_INSTANCE(quillet::sync::VaultDeletion);
QUILLET_RECORD_CODEC_INSTANCE(quillet::sync::CloudSyncMetadata);
