// Protection of the proxy password kept in proxy.json.
//
// `PasswordProtection` seals a password into a text to keep in proxy.json. On
// Linux `UserKeyProtection` seals with AES-256-GCM under a random key of the
// user's own, kept in a file readable only by the user (mode 0600) outside
// the data folder. The key is made on the first seal; opening without the key
// (another machine, a lost key file) fails.
//
// What that protects against: a copy of the data folder alone (a backup of
// it, a synced or shared copy) does not carry the key, so the password cannot
// be opened from it. What it does not protect against: any program running as
// the same user, and anyone holding a copy of the whole home folder, can read
// the key file and open the password. The Windows form, the system's per-user
// data protection, stands behind the same interface and is likewise open to
// the same user's programs.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/crypto/secret.h"
#include "core/result.h"

namespace quillet::storage {

class PasswordProtection {
 public:
  virtual ~PasswordProtection() = default;

  // The sealed form of the password, as text to keep in a file.
  virtual core::Result<std::string> protect(const crypto::SecretBytes& password) = 0;
  // The password back from a text that `protect` gave.
  virtual core::Result<crypto::SecretBytes> unprotect(std::string_view sealed) = 0;
};

// Sealed text: standard base64 of the 12-byte nonce followed by the ciphertext
// and its 16-byte tag. Errors read "Failed to protect the proxy password: " or
// "Failed to unprotect the proxy password: " and the cause. Without a key file
// location (see user_key_path) both always fail.
class UserKeyProtection final : public PasswordProtection {
 public:
  explicit UserKeyProtection(std::optional<std::filesystem::path> key_file);

  core::Result<std::string> protect(const crypto::SecretBytes& password) override;
  core::Result<crypto::SecretBytes> unprotect(std::string_view sealed) override;

 private:
  // The key from the file; when `create` and there is none, a new random key
  // written first. Two programs making the key at once end up with one key.
  core::Result<crypto::SecretKey> key(bool create);

  std::optional<std::filesystem::path> key_file_;
  std::mutex mutex_;
};

// Where the key file lives: $XDG_CONFIG_HOME/quillet/proxy-password.key, or
// ~/.config/quillet/proxy-password.key when XDG_CONFIG_HOME is unset or not
// absolute; none when neither is usable.
std::optional<std::filesystem::path> user_key_path();
std::optional<std::filesystem::path> user_key_path_from(const char* xdg_config_home,
                                                        const char* home);

}  // namespace quillet::storage
