/*
 * Seals the vault entries into one file, opens them again, and reads and writes the config beside
 * it. Writing goes from entries to compact JSON, to AES-GCM, to base64 fields, to an atomic file
 * write; reading takes the same steps backwards. Decoding a text is kept apart from reading the
 * file, so a text from elsewhere can be opened or checked with the same errors. The key comes from
 * the caller and is not written.
 */
#include "storage/vault_files.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "core/crypto/aes_gcm.h"
#include "core/crypto/base64.h"
#include "core/files.h"
#include "core/read_errors.h"
#include "storage/data_dir.h"

namespace quillet::storage {
namespace {

constexpr const char* kConfigFileName = "vault_config.json";
constexpr const char* kDataFileName = "vault.json";

// The compact JSON array of the entries, written straight into a secret
// since it carries every password: no document and no plain buffer holds a
// copy of one.
core::Result<crypto::SecretBytes> entries_plaintext(const std::vector<VaultEntry>& entries) {
  crypto::SecretBytes plaintext;
  if (core::Status written = core::write_json_text(plaintext, entries, /*indented=*/false);
      !written) {
    return written.error();
  }
  return plaintext;
}

// The decoded fields that decryption needs besides the key; the salt in the record is left out, as
// it matters only for deriving that key.
struct SealedVault {
  std::vector<std::uint8_t> nonce;
  std::vector<std::uint8_t> ciphertext;
};

// Shared by open_vault_text and check_vault_file_text, so both refuse a malformed text with the
// same error.
core::Result<SealedVault> read_sealed_vault(std::string_view text) {
  auto data = core::parse_record<EncryptedVaultData>(text);
  if (!data) return data.error().prefixed("Parse data error: ");
  auto nonce = crypto::base64_decode(data->nonce);
  if (!nonce) return nonce.error();
  auto ciphertext = crypto::base64_decode(data->ciphertext);
  if (!ciphertext) return ciphertext.error();
  return SealedVault{std::move(*nonce), std::move(*ciphertext)};
}

}  // namespace

std::filesystem::path vault_config_path(const std::filesystem::path& data_dir) {
  return data_file_path(data_dir, kConfigFileName);
}

std::filesystem::path vault_path(const std::filesystem::path& data_dir) {
  return data_file_path(data_dir, kDataFileName);
}

// Joins the names directly instead of calling vault_path, whose call would also create the folder.
void remove_stale_vault_temp_files(const std::filesystem::path& data_dir) {
  core::remove_stale_temp_files(data_dir / kConfigFileName);
  core::remove_stale_temp_files(data_dir / kDataFileName);
}

std::vector<std::uint8_t> generate_salt(core::Random& random) {
  std::vector<std::uint8_t> salt(kVaultSaltSize);
  random.fill(salt);
  return salt;
}

core::Status write_vault_file(const std::filesystem::path& path,
                              const std::vector<VaultEntry>& entries, const crypto::SecretKey& key,
                              crypto::ByteView salt) {
  auto plaintext = entries_plaintext(entries);
  if (!plaintext) return plaintext.error().prefixed("Serialize error: ");
  auto sealed = crypto::encrypt_aes_gcm(key, plaintext->bytes());
  if (!sealed) return sealed.error();
  // Decryption needs the very nonce of this sealing, so it is stored with the ciphertext. The salt
  // is stored as given and plays no part in the sealing.
  const EncryptedVaultData data{crypto::base64_encode(sealed->nonce),
                                crypto::base64_encode(sealed->ciphertext),
                                crypto::base64_encode(salt)};
  auto text = core::file_text(data);
  if (!text) return text.error().prefixed("Serialize error: ");
  return core::with_prefix("Write error: ", core::write_file_atomic(path, *text));
}

core::Result<std::vector<VaultEntry>> read_vault_file(const std::filesystem::path& path,
                                                      const crypto::SecretKey& key) {
  auto text = core::read_file_if_present(path);
  if (!text) return text.error().prefixed("Read data error: ");
  // The read has three outcomes: an error, an empty optional for a missing file, or the text. With
  // a missing file the key is not tested at all, so success here does not prove the key right.
  if (!*text) return std::vector<VaultEntry>{};
  return open_vault_text(**text, key);
}

core::Result<std::vector<VaultEntry>> open_vault_text(std::string_view text,
                                                      const crypto::SecretKey& key) {
  auto sealed = read_sealed_vault(text);
  if (!sealed) return sealed.error();
  // GCM authenticates as it decrypts: a wrong key or altered bytes fail here, before anything is
  // parsed.
  auto plaintext = crypto::decrypt_aes_gcm(key, sealed->nonce, sealed->ciphertext);
  if (!plaintext) return plaintext.error();
  auto entries = core::parse_record_bytes<std::vector<VaultEntry>>(plaintext->bytes());
  // A parse error may quote its input, which here is decrypted passwords, so that part is removed
  // before the error travels on.
  if (!entries)
    return core::json::without_read_text(entries.error()).prefixed("Parse entries error: ");
  return entries;
}

// Needs no key, so a well-formed record passes even if its ciphertext would not decrypt.
core::Status check_vault_file_text(std::string_view text) {
  auto sealed = read_sealed_vault(text);
  if (!sealed) return sealed.error();
  return {};
}

core::Status check_vault_config_text(std::string_view text) {
  auto config = core::parse_record<VaultConfig>(text);
  if (!config) return config.error().prefixed("Parse config error: ");
  auto salt = crypto::base64_decode(config->salt);
  if (!salt) return salt.error();
  return {};
}

core::Result<VaultConfig> read_vault_config(const std::filesystem::path& path) {
  // Unlike vault.json, a missing config is an error: without its hash and salt no password can be
  // checked.
  auto text = core::read_file(path);
  if (!text) return text.error().prefixed("Read config error: ");
  auto config = core::parse_record<VaultConfig>(*text);
  if (!config) return config.error().prefixed("Parse config error: ");
  return config;
}

core::Status write_vault_config(const std::filesystem::path& path, const VaultConfig& config) {
  auto text = core::file_text(config);
  if (!text) return text.error().prefixed("Serialize error: ");
  return core::with_prefix("Write error: ", core::write_file_atomic(path, *text));
}

}  // namespace quillet::storage
