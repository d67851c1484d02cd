/*
 * Exercises saving, loading and clearing a login on disk, in a temporary folder for each test. The
 * stored text is base64 around a 12-byte nonce followed by the AES-GCM output, under a key derived
 * from the device fingerprint and a salt. The fixture can open and seal that form by itself, so
 * the format is checked independently of the class that writes it. The last tests pair the file
 * with the login in memory and check that clearing covers both.
 */
#include "auth/credential_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/crypto/aes_gcm.h"
#include "core/crypto/base64.h"
#include "support/temp_dir.h"

namespace quillet::auth {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSalt = "test-credential-salt-24b";
// Parentheses are needed: with braces, 64 would be taken as a character and the string would be
// "@a".
const std::string kFingerprint(64, 'a');
const std::string kOtherFingerprint(64, 'b');

// The fingerprint inside the state matters: save gets no other one, so it decides the key under
// which the file is sealed.
AuthState login_of(std::string user_id, std::string token = "token-1") {
  return AuthState{std::move(user_id), "ann@example.com", crypto::SecretBytes::from_text(token),
                   kFingerprint, "2026-03-14T09:00:00.250+00:00"};
}

void expect_same(const AuthState& a, const AuthState& b) {
  EXPECT_EQ(a.user_id, b.user_id);
  EXPECT_EQ(a.email, b.email);
  EXPECT_EQ(a.session_token, b.session_token);
  EXPECT_EQ(a.device_fingerprint, b.device_fingerprint);
  EXPECT_EQ(a.last_verified, b.last_verified);
}

class CredentialFileTest : public ::testing::Test {
 protected:
  // A subfolder that does not exist at first, so saving has to create it.
  fs::path data_dir() const { return dir.path() / "quillet"; }
  std::string read_file() const {
    std::ifstream in(file.path(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  void write_file(std::string_view text) const {
    fs::create_directories(data_dir());
    std::ofstream(file.path(), std::ios::binary) << text;
  }
  // The file's plaintext, opened with the key of `fingerprint`.
  std::string open_file(const std::string& fingerprint) const {
    // Decoding must succeed before the split below, which needs at least 12 bytes; callers use
    // this only after a successful save.
    auto bytes = crypto::base64_decode(read_file());
    EXPECT_TRUE(bytes);
    auto key = derive_credential_key(fingerprint, kSalt);
    const crypto::ByteView all(*bytes);
    // The first 12 bytes are the nonce; the rest goes to decryption whole, since the
    // authentication tag is part of it.
    auto plain = crypto::decrypt_aes_gcm(*key, all.first(12), all.subspan(12));
    EXPECT_TRUE(plain);
    return std::string(plain->text());
  }
  // A file sealed by hand around `json`.
  void seal_file(std::string_view json, const std::string& fingerprint) const {
    // Mirrors open_file: the nonce goes first, then the ciphertext, then base64 over both. This
    // lets a test store JSON that save would not produce.
    auto key = derive_credential_key(fingerprint, kSalt);
    auto sealed = crypto::encrypt_aes_gcm(*key, crypto::bytes_of(json));
    std::vector<std::uint8_t> bytes(sealed->nonce.begin(), sealed->nonce.end());
    bytes.insert(bytes.end(), sealed->ciphertext.begin(), sealed->ciphertext.end());
    write_file(crypto::base64_encode(bytes));
  }

  testing_support::TempDir dir;
  // Must stay declared after dir, because its initializer calls data_dir(), which reads dir.
  CredentialFile file{data_dir(), std::string(kSalt)};
};

TEST_F(CredentialFileTest, RoundTripKeepsTheCompactJsonForm) {
  ASSERT_TRUE(file.save(login_of("u1")));
  EXPECT_EQ(file.path(), data_dir() / "auth.dat");
  // The literal fixes the order of the fields, the absence of spaces and the one camel-case name,
  // lastVerified, among snake-case ones.
  EXPECT_EQ(open_file(kFingerprint),
            R"({"user_id":"u1","email":"ann@example.com","session_token":"token-1",)"
            R"("device_fingerprint":")" +
                kFingerprint + R"(","lastVerified":"2026-03-14T09:00:00.250+00:00"})");
  const std::string text = read_file();
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);

  auto loaded = file.load(kFingerprint);
  ASSERT_TRUE(loaded) << loaded.error().text();
  ASSERT_TRUE(*loaded);
  expect_same(**loaded, login_of("u1"));
}

// Reusing a nonce under the same key breaks AES-GCM. Saving an identical login twice must
// therefore give different text that still loads to the same values.
TEST_F(CredentialFileTest, EverySaveHasAFreshNonce) {
  ASSERT_TRUE(file.save(login_of("u1")));
  const std::string first = read_file();
  ASSERT_TRUE(file.save(login_of("u1")));
  EXPECT_NE(read_file(), first);
  auto loaded = file.load(kFingerprint);
  ASSERT_TRUE(loaded && *loaded);
  expect_same(**loaded, login_of("u1"));
}

TEST_F(CredentialFileTest, FolderAndFileAreOpenToTheOwnerOnly) {
  fs::create_directories(data_dir());
  // Starting from 0755 shows that saving tightens a folder that already exists, and not just one
  // it creates.
  fs::permissions(data_dir(), fs::perms(0755));
  ASSERT_TRUE(file.save(login_of("u1")));
  struct stat folder {
  }, saved{};
  ASSERT_EQ(::stat(data_dir().c_str(), &folder), 0);
  ASSERT_EQ(::stat(file.path().c_str(), &saved), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(saved.st_mode & 0777, 0600u);
}

TEST_F(CredentialFileTest, AFailedWriteLeavesNoTemporaryFile) {
  // A non-empty folder in the file's place cannot be replaced by a file, so the write fails at its
  // target.
  fs::create_directories(file.path() / "in-the-way");
  auto saved = file.save(login_of("u1"));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().text().starts_with("Failed to write auth file: "));
  // The one entry is the blocking folder itself; a leftover temporary file would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(data_dir()), fs::directory_iterator()), 1);
}

TEST_F(CredentialFileTest, NoFileIsNothingToLoad) {
  auto loaded = file.load(kFingerprint);
  ASSERT_TRUE(loaded);
  // The outer result is a success and the inner optional is empty, which lets callers tell "never
  // logged in" from a file that could not be read.
  EXPECT_FALSE(*loaded);
}

TEST_F(CredentialFileTest, ABadFileGivesItsErrorAndStays) {
  ASSERT_TRUE(file.save(login_of("u1")));
  const std::string good = read_file();
  // Another fingerprint derives another key, so the authentication check of AES-GCM fails instead
  // of giving garbage.
  auto foreign = file.load(kOtherFingerprint);
  ASSERT_FALSE(foreign);
  EXPECT_TRUE(foreign.error().text().starts_with("Decryption error: ")) << foreign.error().text();
  EXPECT_EQ(read_file(), good);

  // Each content fails at a different step. Ten bytes are too short for the 12-byte nonce; twenty
  // leave 8 after it, less than the 16-byte tag, so decryption fails. A trailing newline is
  // refused by the strict base64 decoder, and 0xff 0xfe is not valid UTF-8, so reading it as text
  // fails.
  const struct {
    std::string content;
    std::string error_start;
  } cases[] = {
      {crypto::base64_encode(std::vector<std::uint8_t>(10, 7)), "Invalid auth file format"},
      {good + "\n", "Base64 decode error: "},
      {"\xff\xfe", "Failed to read auth file: "},
      {crypto::base64_encode(std::vector<std::uint8_t>(20, 7)), "Decryption error: "},
  };
  for (const auto& c : cases) {
    write_file(c.content);
    auto loaded = file.load(kFingerprint);
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().text().starts_with(c.error_start)) << loaded.error().text();
    EXPECT_EQ(read_file(), c.content);
  }
}

TEST_F(CredentialFileTest, TheJsonInsideIsReadStrictly) {
  seal_file(R"({"user_id":"u1","email":"e","session_token":"t","device_fingerprint":"f"})",
            kFingerprint);
  auto missing = file.load(kFingerprint);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "Failed to parse auth state: missing field `lastVerified`");

  // The state must carry kFingerprint here, unlike the "f" above, because it is saved again below
  // and then opened with that key. The unknown field is ignored on loading and gone after saving.
  seal_file(R"({"user_id":"u1","email":"e","session_token":"t","device_fingerprint":")" +
                kFingerprint + R"(","lastVerified":"x","extra":1})",
            kFingerprint);
  auto extra = file.load(kFingerprint);
  // error() is asked for only when loading failed; a success with an empty optional has no error
  // to print.
  ASSERT_TRUE(extra && *extra) << (extra ? "" : extra.error().text());
  ASSERT_TRUE(file.save(**extra));
  EXPECT_EQ(open_file(kFingerprint).find("extra"), std::string::npos);
}

TEST_F(CredentialFileTest, ClearingDropsTheLoginAndTheFile) {
  LoginState login;
  // Clearing with no login and no file is a success, so it can be repeated.
  EXPECT_TRUE(clear_auth(login, file));

  login.set_auth_state(login_of("u1"));
  ASSERT_TRUE(file.save(login_of("u1")));
  EXPECT_TRUE(clear_auth(login, file));
  EXPECT_FALSE(login.current_user_id());
  EXPECT_FALSE(fs::exists(file.path()));
}

TEST_F(CredentialFileTest, AFileThatCannotBeDeletedIsReportedAfterTheLoginIsGone) {
  LoginState login;
  login.set_auth_state(login_of("u1"));
  // Deleting a single file fails on a non-empty folder, which forces the error without depending
  // on permissions that root would bypass.
  fs::create_directories(file.path() / "in-the-way");
  auto cleared = clear_auth(login, file);
  ASSERT_FALSE(cleared);
  EXPECT_TRUE(cleared.error().text().starts_with("Failed to delete auth file: "));
  EXPECT_FALSE(login.current_user_id());
}

// A refusal can arrive for a token that a newer login has since replaced. Comparing tokens, not
// user ids, keeps that late answer from logging the user out: both tokens here belong to u1.
TEST_F(CredentialFileTest, ARefusedSessionClearsOnlyItsOwnLogin) {
  LoginState login;
  login.set_auth_state(login_of("u1", "new-token"));
  ASSERT_TRUE(file.save(login_of("u1", "new-token")));

  // A token that does not match is still a success; nothing had to be cleared.
  EXPECT_TRUE(clear_auth_if_session(login, file, crypto::SecretBytes::from_text("old-token")));
  EXPECT_EQ(login.current_user_id(), "u1");
  EXPECT_TRUE(fs::exists(file.path()));

  EXPECT_TRUE(clear_auth_if_session(login, file, crypto::SecretBytes::from_text("new-token")));
  EXPECT_FALSE(login.current_user_id());
  EXPECT_FALSE(fs::exists(file.path()));
}

}  // namespace
}  // namespace quillet::auth
