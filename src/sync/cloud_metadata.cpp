#include "sync/cloud_metadata.h"

#include <span>

#include "core/json_parse.h"
#include "core/json_write.h"

namespace quillet::sync {
namespace {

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

const std::optional<std::string>& metadata_stamp(const CloudSyncMetadata& metadata, FileType type) {
  return metadata.*stamp_member(type);
}

void set_metadata_stamp(CloudSyncMetadata& metadata, FileType type, std::string stamp) {
  metadata.*stamp_member(type) = std::move(stamp);
}

core::Result<CloudSyncMetadata> parse_metadata(std::string_view bytes) {
  auto value = core::json::parse_bytes(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!value) return value.error();
  return core::read_value<CloudSyncMetadata>(*value);
}

core::Result<std::string> serialize_metadata(const CloudSyncMetadata& metadata) {
  auto text = core::to_file_text(core::write_value(metadata));
  if (!text) return text.error().prefixed("Failed to serialize data: ");
  return text;
}

}  // namespace quillet::sync
