/*
 * Turns one login into a sealed text file and back. A save runs record, JSON, encryption, base64
 * and file write in that order; a load undoes these steps in reverse and stops with an error at
 * the first that fails. Both sides get their key through derive_credential_key with the same salt
 * member, so changing the derivation or the byte layout on one side alone makes stored logins
 * unreadable. The two clearing functions at the end keep the login held in memory and the file in
 * step.
 */
#include "auth/credential_file.h"

#include <openssl/crypto.h>
#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "core/crypto/aes_gcm.h"
#include "core/crypto/argon2.h"
#include "core/crypto/base64.h"
#include "core/crypto/secret_codec.h"
#include "core/files.h"
#include "core/json_write.h"
#include "core/record.h"
#include "core/utf8.h"

namespace quillet::auth {
namespace fs = std::filesystem;
namespace {

// The JSON form of a login; its keys are the file's format.
struct StoredLogin {
  std::string user_id;
  std::string email;
  crypto::SecretBytes session_token;
  std::string device_fingerprint;
  std::string last_verified;

  static auto describe() {
    using namespace core::fields;
    // The key lastVerified is spelled unlike the member it fills. The members may be renamed
    // freely, but a changed key no longer matches the files already written.
    return record<StoredLogin>("AuthState", field("user_id", &StoredLogin::user_id),
                               field("email", &StoredLogin::email),
                               field("session_token", &StoredLogin::session_token),
                               field("device_fingerprint", &StoredLogin::device_fingerprint),
                               field("lastVerified", &StoredLogin::last_verified));
  }
};

// A text that is wiped when it goes.
class WipedText {
 public:
  explicit WipedText(std::string text) : text_(std::move(text)) {}
  ~WipedText() { OPENSSL_cleanse(text_.data(), text_.size()); }
  // With copying deleted no move is generated either, so this object stays the one holder of its
  // text until the destructor wipes it.
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  const std::string& get() const { return text_; }

 private:
  std::string text_;
};

// The data folder with every missing parent, then the folder itself closed
// to everybody but its owner.
core::Status create_private_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return core::os_error(ec);
  // create_directories succeeds on an existing folder without touching its mode, so the mode is
  // set again on each save. Parents created on the way keep their default mode.
  if (::chmod(folder.c_str(), 0700) != 0) return core::os_error(errno);
  return {};
}

}  // namespace

fs::path auth_file_path(const fs::path& data_dir) {
  return data_dir / "auth.dat";
}

core::Result<crypto::SecretKey> derive_credential_key(std::string_view fingerprint,
                                                      std::string_view salt) {
  return crypto::derive_key(crypto::bytes_of(fingerprint), crypto::bytes_of(salt));
}

CredentialFile::CredentialFile(fs::path data_dir, std::string salt)
    : data_dir_(std::move(data_dir)), salt_(std::move(salt)) {}

core::Status CredentialFile::save(const AuthState& state) const {
  if (auto s = create_private_folder(data_dir_); !s) {
    return s.error().prefixed("Failed to create auth directory: ");
  }
  const StoredLogin stored{state.user_id, state.email, state.session_token,
                           state.device_fingerprint, state.last_verified};
  auto json = core::to_compact(core::write_record(stored));
  if (!json) return json.error().prefixed("Failed to serialize auth state: ");
  const WipedText plaintext(std::move(*json));
  auto key = derive_credential_key(state.device_fingerprint, salt_);
  if (!key) return key.error();
  auto sealed = crypto::encrypt_aes_gcm(*key, crypto::bytes_of(plaintext.get()));
  if (!sealed) return sealed.error();
  // The nonce goes in front because load cuts it off by its fixed length; neither a separator nor
  // a length is stored.
  std::vector<std::uint8_t> bytes(sealed->nonce.begin(), sealed->nonce.end());
  bytes.insert(bytes.end(), sealed->ciphertext.begin(), sealed->ciphertext.end());
  if (auto s = core::write_file_atomic(path(), crypto::base64_encode(bytes)); !s) {
    return s.error().prefixed("Failed to write auth file: ");
  }
  return {};
}

core::Result<std::optional<AuthState>> CredentialFile::load(std::string_view fingerprint) const {
  std::error_code ec;
  if (!fs::exists(path(), ec)) return std::optional<AuthState>();
  auto text = core::read_file(path());
  if (!text) return text.error().prefixed("Failed to read auth file: ");
  if (!core::is_valid_utf8(*text)) {
    return core::Error("Failed to read auth file: stream did not contain valid UTF-8");
  }
  auto bytes = crypto::base64_decode(*text);
  if (!bytes) return bytes.error();
  // Guards the split below, since taking the first kNonceSize bytes of a shorter buffer is
  // undefined. With a 12-byte nonce, 11 decoded bytes stop here, while 12 pass on with nothing
  // left after the nonce.
  if (bytes->size() < crypto::kNonceSize) return core::Error("Invalid auth file format");
  auto key = derive_credential_key(fingerprint, salt_);
  if (!key) return key.error();
  const crypto::ByteView all(*bytes);
  auto plaintext =
      crypto::decrypt_aes_gcm(*key, all.first(crypto::kNonceSize), all.subspan(crypto::kNonceSize));
  if (!plaintext) return plaintext.error();
  auto stored = core::parse_record<StoredLogin>(plaintext->text());
  if (!stored) return stored.error().prefixed("Failed to parse auth state: ");
  return std::optional<AuthState>(AuthState{
      std::move(stored->user_id), std::move(stored->email), std::move(stored->session_token),
      std::move(stored->device_fingerprint), std::move(stored->last_verified)});
}

core::Status CredentialFile::remove() const {
  std::error_code ec;
  // A missing file shows in the return value of remove, not in ec, so a second deletion succeeds
  // too.
  fs::remove(path(), ec);
  if (ec) return core::os_error(ec).prefixed("Failed to delete auth file: ");
  return {};
}

core::Status clear_auth(LoginState& login, const CredentialFile& file) {
  // Memory goes first: when the deletion fails and its error is returned, the held login has
  // already been dropped.
  login.clear_auth_state();
  return file.remove();
}

core::Status clear_auth_if_session(LoginState& login, const CredentialFile& file,
                                   const crypto::SecretBytes& session_token) {
  // The login state both compares and clears in this one call, and its answer decides whether the
  // file goes too.
  if (!login.clear_auth_state_if_session(session_token)) return {};
  return file.remove();
}

}  // namespace quillet::auth
