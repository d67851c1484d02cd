/*
 * Creates the password vault and unlocks it. Creation writes a config with a password hash and a
 * key salt, then a vault.json sealed with no entries. Unlocking checks the password against that
 * hash, derives the key from the same salt, and hands key, salt and entries to VaultState, while
 * the caller gets only masked entries.
 */
#include "storage/vault_lifecycle.h"

#include <system_error>

#include "core/crypto/argon2.h"
#include "core/crypto/base64.h"
#include "core/files.h"
#include "core/rfc3339.h"
#include "storage/vault_files.h"

namespace quillet::storage {
namespace {

// A vault.json left without its config cannot be opened by a new vault; it
// is kept under another name rather than overwritten.
core::Status move_aside_orphaned_data(VaultState& state) {
  std::error_code ec;
  // With the error code, exists() does not throw; a failed lookup counts as no file.
  if (!std::filesystem::exists(state.vault_path(), ec)) return {};
  auto moved = core::move_aside_unreadable(state.vault_path(), state.clock());
  if (!moved) return moved.error().prefixed("Write error: ");
  return {};
}

}  // namespace

core::Status vault_create(VaultState& state, const crypto::SecretBytes& password) {
  if (state.vault_exists()) return core::Error("Vault already exists");
  // A vault still open from before its config went missing is closed first:
  // its key and entries must not be sealed into the new vault's file.
  state.lock_vault();

  const auto config_path = state.vault_config_path();
  if (auto created = core::create_parent_folder(config_path); !created) {
    return created.error().prefixed("Failed to create directory: ");
  }
  if (auto moved = move_aside_orphaned_data(state); !moved) return moved;

  // This salt serves only the password hash; the key gets its own below, so the hash stored in the
  // config is not the key.
  std::vector<std::uint8_t> hash_salt(crypto::kPasswordHashSaltSize);
  state.random().fill(hash_salt);
  auto password_hash = crypto::hash_password_phc(password.bytes(), hash_salt);
  if (!password_hash) return password_hash.error().prefixed("Hash error: ");

  const VaultConfig config{*password_hash, crypto::base64_encode(generate_salt(state.random())),
                           core::to_rfc3339(state.clock().utc_now()), kVaultConfigVersion};
  // If a later step fails, the config stays without a vault.json, which vault_unlock reads as a
  // vault with no entries.
  if (auto written = write_vault_config(config_path, config); !written) return written;

  auto salt = crypto::base64_decode(config.salt);
  if (!salt) return salt.error();
  auto key = crypto::derive_key(password.bytes(), *salt);
  if (!key) return key.error();
  return state.write_vault_file({}, *key);
}

core::Result<std::vector<VaultEntryDisplay>> vault_unlock(VaultState& state,
                                                          const crypto::SecretBytes& password) {
  auto config = read_vault_config(state.vault_config_path());
  if (!config) return config.error();
  // Checked before the key is used: a wrong password gets its own error, even when vault.json is
  // missing and no decryption could refuse the key.
  if (!crypto::verify_password_phc(config->password_hash, password.bytes())) {
    return core::Error("Invalid password");
  }
  auto salt = crypto::base64_decode(config->salt);
  if (!salt) return salt.error();
  auto key = crypto::derive_key(password.bytes(), *salt);
  if (!key) return key.error();
  auto entries = read_vault_file(state.vault_path(), *key);
  if (!entries) return entries.error();

  std::vector<VaultEntryDisplay> displays;
  displays.reserve(entries->size());
  // Masking must come before the entries are moved into the state. open_vault runs last, after
  // each step that can return an error, so a failed unlock never reaches it.
  for (const auto& entry : *entries) displays.push_back(mask_vault_entry(entry));
  state.open_vault(std::move(*key), std::move(*salt), std::move(*entries));
  return displays;
}

}  // namespace quillet::storage
