/*
 * Turns the proxy password into base64 text and back with AES-GCM, under a key held in a separate
 * per-user file. Sealing and opening both fetch the key through key(), which goes to the file on
 * each call and keeps no copy in the object. Only sealing may create the file; opening needs the
 * one that sealed the text. Failures come back as results whose text gains a prefix at each level.
 */
#include "storage/proxy_password_protection.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "core/crypto/aes_gcm.h"
#include "core/crypto/base64.h"
#include "core/crypto/system_random.h"
#include "core/files.h"

namespace quillet::storage {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProtectError = "Failed to protect the proxy password: ";
constexpr std::string_view kUnprotectError = "Failed to unprotect the proxy password: ";

// Refuses null and relative values, so the key's location does not depend on the working
// directory.
bool usable(const char* value) {
  return value != nullptr && fs::path(value).is_absolute();
}

// Zeroes a text that held key bytes before it is freed (OPENSSL_cleanse: a
// plain fill of memory about to be freed is a store the optimiser may drop).
void wipe(std::string& text) {
  // The cleanse must come before clear(), which sets the size to 0 and would leave nothing to
  // overwrite.
  OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

// The key straight from the bytes read, with no copy in between.
core::Result<crypto::SecretKey> key_from_bytes(std::string& bytes) {
  // The fixed-size span below requires exactly kSize bytes, so a shorter or longer file is refused
  // here, not padded or cut.
  if (bytes.size() != crypto::SecretKey::kSize) {
    wipe(bytes);
    return core::Error("the key file is damaged");
  }
  crypto::SecretKey key(std::span<const std::uint8_t, crypto::SecretKey::kSize>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), crypto::SecretKey::kSize));
  // The span points into `bytes`, so the wipe has to wait until the key is built.
  wipe(bytes);
  return key;
}

core::Result<crypto::SecretKey> read_key(const fs::path& file) {
  auto bytes = core::read_file(file);
  if (!bytes) return bytes.error().prefixed("cannot read the key file: ");
  return key_from_bytes(*bytes);
}

// Writes a new random key beside the key file and links it into place; when
// another program placed a key first, that one is used.
core::Result<crypto::SecretKey> create_key(const fs::path& file) {
  // A folder that could not be made shows up as the write error below.
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  std::string bytes(crypto::SecretKey::kSize, '\0');
  if (core::Status filled =
          crypto::fill_random({reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
      !filled) {
    return filled.error();
  }
  // The process id separates programs and the counter separates calls within one: process 4321
  // first stages "proxy-password.key.new-4321-0".
  static std::atomic<unsigned> counter{0};
  const fs::path staging = file.string() + ".new-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1));
  core::Status written = core::write_file_atomic(staging, bytes);
  if (!written) {
    wipe(bytes);
    return written.error().prefixed("cannot write the key file: ");
  }
  // link() fails with EEXIST when the target exists, where a rename would replace a key that may
  // already have sealed a password. errno is saved at once because unlink() can change it.
  const int linked = ::link(staging.c_str(), file.c_str());
  const int link_error = errno;
  ::unlink(staging.c_str());
  if (linked == 0) return key_from_bytes(bytes);
  wipe(bytes);
  if (link_error == EEXIST) return read_key(file);
  return core::os_error(link_error).prefixed("cannot write the key file: ");
}

}  // namespace

UserKeyProtection::UserKeyProtection(std::optional<fs::path> key_file)
    : key_file_(std::move(key_file)) {}

core::Result<crypto::SecretKey> UserKeyProtection::key(bool create) {
  if (!key_file_) {
    return core::Error("no folder for the key file (neither XDG_CONFIG_HOME nor HOME is set)");
  }
  std::lock_guard lock(mutex_);
  std::error_code error;
  // When the existence check itself fails, the file is read, not created, so the caller gets the
  // read error.
  if (create && !fs::exists(*key_file_, error) && !error) return create_key(*key_file_);
  return read_key(*key_file_);
}

core::Result<std::string> UserKeyProtection::protect(const crypto::SecretBytes& password) {
  auto key = this->key(true);
  if (!key) return key.error().prefixed(kProtectError);
  auto sealed = crypto::encrypt_aes_gcm(*key, password.bytes());
  if (!sealed) return sealed.error().prefixed(kProtectError);
  // unprotect() splits at this same boundary. An 8-byte password gives 12 + 8 + 16 = 36 bytes, or
  // 48 base64 characters.
  std::vector<std::uint8_t> bytes(sealed->nonce.begin(), sealed->nonce.end());
  bytes.insert(bytes.end(), sealed->ciphertext.begin(), sealed->ciphertext.end());
  return crypto::base64_encode(bytes);
}

core::Result<crypto::SecretBytes> UserKeyProtection::unprotect(std::string_view sealed) {
  auto bytes = crypto::base64_decode(sealed);
  if (!bytes) return bytes.error().prefixed(kUnprotectError);
  // An empty password still takes 12 + 16 = 28 bytes; anything shorter would also break the split
  // below.
  if (bytes->size() < crypto::kNonceSize + crypto::kTagSize) {
    return core::Error("the sealed password is too short").prefixed(kUnprotectError);
  }
  // No key is created here, since a new one could not open an existing text.
  auto key = this->key(false);
  if (!key) return key.error().prefixed(kUnprotectError);
  const crypto::ByteView all(*bytes);
  auto password =
      crypto::decrypt_aes_gcm(*key, all.first(crypto::kNonceSize), all.subspan(crypto::kNonceSize));
  // The GCM tag check makes a changed text or a different key end here as an error.
  if (!password) return password.error().prefixed(kUnprotectError);
  return password;
}

std::optional<fs::path> user_key_path_from(const char* xdg_config_home, const char* home) {
  constexpr std::string_view kKeyFile = "proxy-password.key";
  if (usable(xdg_config_home)) return fs::path(xdg_config_home) / "quillet" / kKeyFile;
  if (usable(home)) return fs::path(home) / ".config" / "quillet" / kKeyFile;
  return std::nullopt;
}

std::optional<fs::path> user_key_path() {
  return user_key_path_from(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

}  // namespace quillet::storage
