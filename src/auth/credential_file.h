// The credential file auth.dat: the login sealed so that it opens only on
// this device.
//
// Content: standard base64, on one line without a line break, of a fresh
// 12-byte nonce followed by the AES-256-GCM ciphertext and tag of the login's
// compact JSON form ({"user_id":..,"email":..,"session_token":..,
// "device_fingerprint":..,"lastVerified":..}). The key is Argon2id (64 MiB,
// 3 passes, 4 lanes) of the device fingerprint under the build's credential
// salt: a save derives it from the login's own fingerprint, a load from the
// fingerprint the device has now, so a file copied to another device or kept
// across a change of host name does not open.
//
// Since the fingerprint is no secret from another account on the same
// machine, the file is kept private: the data folder is made readable by its
// owner only (0700) and the file is written atomically with mode 0600, so a
// failed write never loses the login already stored.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bookkeeping/login_state.h"
#include "core/crypto/secret.h"
#include "core/result.h"

namespace quillet::auth {

std::filesystem::path auth_file_path(const std::filesystem::path& data_dir);

// The key of the file for a fingerprint; the key derivation's error text.
core::Result<crypto::SecretKey> derive_credential_key(std::string_view fingerprint,
                                                      std::string_view salt);

class CredentialFile {
 public:
  CredentialFile(std::filesystem::path data_dir, std::string salt);

  std::filesystem::path path() const { return auth_file_path(data_dir_); }

  // Seals `state` into the file under the key of its own fingerprint.
  // Errors: "Failed to create auth directory: ", "Failed to serialize auth
  // state: ", the key derivation's or encryption's text, "Failed to write auth
  // file: ".
  core::Status save(const AuthState& state) const;

  // The login stored in the file, opened with the key of `fingerprint`; none
  // when there is no file. Errors: "Failed to read auth file: ", the base64
  // decoder's text, "Invalid auth file format", the key derivation's text,
  // "Decryption error: ", "Failed to parse auth state: ". A failure leaves the
  // file as it is.
  core::Result<std::optional<AuthState>> load(std::string_view fingerprint) const;

  // Deletes the file; a missing file is no error. "Failed to delete auth
  // file: " otherwise.
  core::Status remove() const;

 private:
  std::filesystem::path data_dir_;
  std::string salt_;
};

// Signing out on this device: drops the held login, then deletes the file.
core::Status clear_auth(LoginState& login, const CredentialFile& file);

// The same, only when the held login is the session `session_token`: what a
// service's refusal of that session does, so that a stale refusal does not
// sign out a login made since. Done, and nothing changed, otherwise.
core::Status clear_auth_if_session(LoginState& login, const CredentialFile& file,
                                   const crypto::SecretBytes& session_token);

}  // namespace quillet::auth
