// The cloud's bookkeeping file sync_metadata.json: per data file the stamp of
// the copy last uploaded, and per device the time of its last sync. Old
// (version 1) metadata also lists the per-profile folders in `profiles`.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_value.h"
#include "core/record.h"
#include "core/result.h"
#include "bookkeeping/file_type.h"

namespace quillet::sync {

inline constexpr std::string_view kMetadataPath = "sync_metadata.json";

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

// The reader's message on a malformed file.
core::Result<CloudSyncMetadata> parse_metadata(std::string_view bytes);
// "Failed to serialize data: " and the cause.
core::Result<std::string> serialize_metadata(const CloudSyncMetadata& metadata);

}  // namespace quillet::sync
