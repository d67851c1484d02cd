#include "storage/vault_records.h"

#include <nlohmann/json.hpp>

#include "core/read_errors.h"

namespace quillet::core {

Result<crypto::SecretBytes> Codec<crypto::SecretBytes>::read(const json::Value& v) {
  if (v.kind() != json::Kind::string) return json::invalid_type(v, "a string");
  return crypto::SecretBytes::from_text(v.as_string());
}

nlohmann::ordered_json Codec<crypto::SecretBytes>::write(const crypto::SecretBytes& secret) {
  return std::string(secret.text());
}

}  // namespace quillet::core

namespace quillet::storage {

VaultEntryDisplay mask_vault_entry(const VaultEntry& entry) {
  return VaultEntryDisplay{entry.id,
                           entry.name,
                           entry.abbreviation,
                           entry.username,
                           std::string(kPasswordPreview),
                           entry.website,
                           entry.tags,
                           entry.created_at,
                           entry.updated_at,
                           entry.use_count,
                           entry.auto_insert_username,
                           entry.auto_submit};
}

}  // namespace quillet::storage
