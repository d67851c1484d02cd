// The vault's two files in the data folder: vault_config.json (VaultConfig)
// and vault.json (EncryptedVaultData: the entries as a compact JSON array,
// sealed with AES-256-GCM). Both are written atomically. Each function's
// errors carry the prefix the vault commands report ("Write error: ", "Read
// data error: ", ...), followed by the underlying text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/crypto/secret.h"
#include "core/random.h"
#include "core/result.h"
#include "storage/vault_records.h"

namespace quillet::storage {

inline constexpr std::size_t kVaultSaltSize = 32;

// The paths of vault_config.json and vault.json; each first creates the data
// folder, ignoring a failure to do so.
std::filesystem::path vault_config_path(const std::filesystem::path& data_dir);
std::filesystem::path vault_path(const std::filesystem::path& data_dir);

// Removes the temporary files an interrupted write of either file left in
// the data folder; for the start, before anything writes them.
void remove_stale_vault_temp_files(const std::filesystem::path& data_dir);

// kVaultSaltSize random bytes.
std::vector<std::uint8_t> generate_salt(core::Random& random);

// Seals the entries under the key with a fresh nonce and writes vault.json
// with the given salt. Errors: "Serialize error: ", the encryption error,
// "Write error: ". A failure leaves the previous file as it was.
core::Status write_vault_file(const std::filesystem::path& path,
                              const std::vector<VaultEntry>& entries, const crypto::SecretKey& key,
                              crypto::ByteView salt);

// Opens vault.json with the key; a missing file holds no entries. Errors:
// "Read data error: ", "Parse data error: ", the base64 and decryption
// errors, "Parse entries error: " (which quotes none of the opened text).
core::Result<std::vector<VaultEntry>> read_vault_file(const std::filesystem::path& path,
                                                      const crypto::SecretKey& key);

// Opens the text of a vault.json with the key; the errors of read_vault_file
// but the read error.
core::Result<std::vector<VaultEntry>> open_vault_text(std::string_view text,
                                                      const crypto::SecretKey& key);

// Whether a text reads as vault.json up to the opening: its record, with a
// nonce and a sealed text in base64. The errors of read_vault_file.
core::Status check_vault_file_text(std::string_view text);

// Reads vault_config.json. Errors: "Read config error: " (a missing file
// too), "Parse config error: ".
core::Result<VaultConfig> read_vault_config(const std::filesystem::path& path);

// Whether a text reads as vault_config.json, its salt in base64. Errors:
// "Parse config error: ", the base64 error.
core::Status check_vault_config_text(std::string_view text);

// Writes vault_config.json. Errors: "Serialize error: ", "Write error: ".
core::Status write_vault_config(const std::filesystem::path& path, const VaultConfig& config);

}  // namespace quillet::storage
