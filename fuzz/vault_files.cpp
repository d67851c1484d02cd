// The vault's files: up to three texts, cut at NUL bytes. The first is read
// as vault_config.json (and what reads is written and read back the same),
// the second as vault.json opened with a fixed key, the third as the sealed
// entries: sealed under the key as they are, opened, and, when they read,
// sealed again from the records and opened to the same records. A text that
// does not read as entries is never quoted in the error.
#include "storage/vault_files.h"

#include <array>

#include "core/crypto/aes_gcm.h"
#include "core/crypto/base64.h"
#include "core/record.h"
#include "fuzz_target.h"

namespace {

using namespace quillet;

const crypto::SecretKey& vault_key() {
  static const std::array<std::uint8_t, crypto::SecretKey::kSize> bytes{1, 2, 3, 4, 5, 6, 7, 8};
  static const crypto::SecretKey key{
      std::span<const std::uint8_t, crypto::SecretKey::kSize>(bytes)};
  return key;
}

void read_config(std::string_view text) {
  const std::filesystem::path path = storage::vault_config_path(fuzz::scratch_dir());
  fuzz::write_file(path, text);
  const auto config = storage::read_vault_config(path);
  if (!config) return;
  fuzz::check(storage::write_vault_config(path, *config).ok(), "a config cannot be written");
  const auto again = storage::read_vault_config(path);
  fuzz::check(again.ok() && *again == *config, "a config read back differs");
}

void open_vault(std::string_view text) {
  const std::filesystem::path path = storage::vault_path(fuzz::scratch_dir());
  fuzz::write_file(path, text);
  (void)storage::read_vault_file(path, vault_key());
}

void open_sealed_entries(std::string_view plaintext) {
  const auto sealed = crypto::encrypt_aes_gcm(vault_key(), crypto::bytes_of(plaintext));
  fuzz::check(sealed.ok(), "entries cannot be sealed");
  const storage::EncryptedVaultData data{crypto::base64_encode(sealed->nonce),
                                         crypto::base64_encode(sealed->ciphertext), ""};
  const std::filesystem::path path = storage::vault_path(fuzz::scratch_dir());
  fuzz::write_file(path, core::file_text(data).value());
  const auto entries = storage::read_vault_file(path, vault_key());
  if (!entries) {
    fuzz::check(plaintext.size() < 8 || entries.error().text().find(plaintext) == std::string::npos,
                "the error quotes the opened entries");
    return;
  }
  const std::vector<std::uint8_t> salt(storage::kVaultSaltSize, 7);
  fuzz::check(storage::write_vault_file(path, *entries, vault_key(), salt).ok(),
              "entries cannot be sealed from their records");
  const auto again = storage::read_vault_file(path, vault_key());
  fuzz::check(again.ok() && *again == *entries, "entries read back differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> texts = fuzz::pieces(fuzz::as_text(data, size), 3);
  read_config(texts[0]);
  if (texts.size() > 1) open_vault(texts[1]);
  if (texts.size() > 2) open_sealed_entries(texts[2]);
  return 0;
}
