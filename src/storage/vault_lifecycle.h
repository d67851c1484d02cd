// Creating and unlocking the vault: the steps behind the commands
// vault_create and vault_unlock, with their error texts.
#pragma once

#include <vector>

#include "core/crypto/secret.h"
#include "core/result.h"
#include "storage/vault_records.h"
#include "storage/vault_state.h"

namespace quillet::storage {

// Locks the vault (wiping its key), writes vault_config.json (the password's
// PHC hash, a fresh key salt, the creation time, version 1), then seals an
// empty entry list into vault.json under the derived key. Leaves the vault
// locked. Errors: "Vault already
// exists", "Failed to create directory: ", "Hash error: ", "Serialize error: ",
// "Write error: ", and those of base64_decode, derive_key and
// write_vault_file. A vault.json without a config beside it is moved aside
// ("vault.json.unreadable-<stamp>"), never overwritten.
core::Status vault_create(VaultState& state, const crypto::SecretBytes& password);

// Verifies the password, derives the key, opens vault.json and installs key,
// salt, entries and the activity time in one hold of the state's lock; a
// failure leaves the state as it was. Replies the entries as the pages see
// them. Errors: "Read config error: ", "Parse config error: ", "Invalid
// password", "Read data error: ", "Parse data error: ", "Parse entries
// error: ", and those of base64_decode, derive_key and decrypt_aes_gcm.
core::Result<std::vector<VaultEntryDisplay>> vault_unlock(VaultState& state,
                                                          const crypto::SecretBytes& password);

}  // namespace quillet::storage
