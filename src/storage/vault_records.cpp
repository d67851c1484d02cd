#include "storage/vault_records.h"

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
