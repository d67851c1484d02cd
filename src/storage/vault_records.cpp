/*
 * Builds the display copy of an entry, leaving its password out, and lists the six vault records
 * for the codec instance macro, one for each extern line in the header.
 */
#include "storage/vault_records.h"

#include "core/file_out.h"

namespace quillet::storage {

VaultEntryDisplay mask_vault_entry(const VaultEntry& entry) {
  // The initializers are positional, so they must follow the member order of VaultEntryDisplay;
  // two swapped strings would still compile.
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

QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::VaultConfig);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::EncryptedVaultData);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::VaultEntry);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::VaultEntryDisplay);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::VaultEntryCreate);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::VaultEntryUpdate);
