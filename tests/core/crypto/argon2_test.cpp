/*
 * Compares the Argon2 wrappers with a published vector and with direct calls to libargon2. Key
 * derivation must give the same bytes as the library under fixed parameters. PHC strings are
 * checked in both directions: ours must verify with the library, and the library's must verify
 * with ours. Verification answers with a plain bool, so malformed strings and parameters above the
 * cost bounds come back as false, like a wrong password.
 */
#include "core/crypto/argon2.h"

#include <argon2.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/crypto/support/hex.h"

namespace quillet::crypto {
namespace {

using testing::from_hex;
using testing::to_hex;

// RFC 9106, section 5.3 (Argon2id, version 0x13).
TEST(Argon2, Rfc9106Argon2idVector) {
  const std::vector<std::uint8_t> password(32, 0x01);
  const std::vector<std::uint8_t> salt(16, 0x02);
  const std::vector<std::uint8_t> secret(8, 0x03);
  const std::vector<std::uint8_t> associated(12, 0x04);
  // The braces hold memory in KiB, passes and lanes, in that order; the 32 after the salt is the
  // tag length in bytes.
  const auto tag = argon2id_raw({32, 3, 4}, password, salt, 32, secret, associated);
  ASSERT_TRUE(tag.ok()) << tag.error().text();
  EXPECT_EQ(to_hex(tag->bytes()),
            "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
}

TEST(Argon2, DeriveKeyUsesTheVaultParameters) {
  const auto password = bytes_of("correct horse battery staple");
  const std::vector<std::uint8_t> salt(32, 0x5a);
  const auto key = derive_key(password, salt);
  ASSERT_TRUE(key.ok()) << key.error().text();

  std::vector<std::uint8_t> expected(32);
  // The library takes passes before memory, the reverse of argon2id_raw: 3 passes over 65536 KiB
  // (64 MiB) in 4 lanes.
  ASSERT_EQ(argon2id_hash_raw(3, 65536, 4, password.data(), password.size(), salt.data(),
                              salt.size(), expected.data(), expected.size()),
            ARGON2_OK);
  EXPECT_EQ(to_hex(key->bytes()), to_hex(expected));
}

TEST(Argon2, DeriveKeyReportsTheLibraryError) {
  // Four bytes is under libargon2's minimum of 8, so its own message must come through after the
  // prefix.
  const std::vector<std::uint8_t> short_salt(4, 1);
  const auto key = derive_key(bytes_of("pw"), short_salt);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error().text(), "Key derivation failed: Salt is too short");
}

// A PHC string made by libargon2 itself.
std::string library_phc(argon2_type type, std::uint32_t t, std::uint32_t m, std::uint32_t p,
                        std::string_view password) {
  const std::vector<std::uint8_t> salt(16, 0x11);
  // The length counts the closing NUL, and returning data() copies up to that NUL. The checks use
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  std::vector<char> encoded(argon2_encodedlen(t, m, p, 16, 32, type));
  EXPECT_EQ(argon2_hash(t, m, p, password.data(), password.size(), salt.data(), salt.size(),
                        nullptr, 32, encoded.data(), encoded.size(), type, ARGON2_VERSION_13),
            ARGON2_OK);
  return encoded.data();
}

TEST(Argon2Phc, OurHashVerifiesWithTheLibrary) {
  const auto salt = from_hex("000102030405060708090a0b0c0d0e0f");
  const auto phc = hash_password_phc(bytes_of("master"), salt);
  ASSERT_TRUE(phc.ok()) << phc.error().text();
  // Searching backwards from position 0 can match only at the start. This prefix is 31 characters
  // up to the salt, 22 of salt and a "$"; 43 hash characters bring the total to 97.
  EXPECT_EQ(phc->rfind("$argon2id$v=19$m=65536,t=3,p=4$AAECAwQFBgcICQoLDA0ODw$", 0), 0u) << *phc;
  EXPECT_EQ(phc->size(), 97u);  // 22 salt and 43 hash characters, unpadded
  EXPECT_EQ(argon2id_verify(phc->c_str(), "master", 6), ARGON2_OK);
  EXPECT_EQ(argon2id_verify(phc->c_str(), "Master", 6), ARGON2_VERIFY_MISMATCH);
  EXPECT_TRUE(verify_password_phc(*phc, bytes_of("master")));
  EXPECT_FALSE(verify_password_phc(*phc, bytes_of("master ")));
}

TEST(Argon2Phc, LibraryHashesOfEveryKindVerify) {
  const argon2_type kinds[] = {Argon2_i, Argon2_d, Argon2_id};
  for (argon2_type kind : kinds) {
    const std::string phc = library_phc(kind, 2, 64, 2, "secret");
    EXPECT_TRUE(verify_password_phc(phc, bytes_of("secret"))) << phc;
    EXPECT_FALSE(verify_password_phc(phc, bytes_of("secreT"))) << phc;
  }
}

TEST(Argon2Phc, ParametersAtTheBoundsAreAccepted) {
  // 16 passes and 16 lanes are the highest counts accepted; the next test has 17 of each refused.
  // Argon2 needs 8 KiB for each lane, hence 128 for 16 lanes.
  EXPECT_TRUE(verify_password_phc(library_phc(Argon2_id, 16, 8, 1, "pw"), bytes_of("pw")));
  EXPECT_TRUE(verify_password_phc(library_phc(Argon2_id, 1, 128, 16, "pw"), bytes_of("pw")));
}

TEST(Argon2Phc, RefusesMalformedStringsAndParametersBeyondTheBounds) {
  const std::string good = library_phc(Argon2_id, 1, 8, 1, "pw");
  // The tail is "$salt$hash", cut at the first "$" after "p=", so a row can change the front of
  // the string and keep a well-formed salt and hash.
  const std::string tail = good.substr(good.find("$", good.find("p=")));
  // The row with an inserted NUL would look shorter to code that reads C strings. The memory bound
  // is 262144 KiB, so 262145 is one too many, and the two longest numbers must not wrap round to a
  // small value.
  const std::string cases[] = {
      "",
      "argon2id$v=19$m=8,t=1,p=1" + tail,
      "$argon2x$v=19$m=8,t=1,p=1" + tail,
      "$scrypt$v=19$m=8,t=1,p=1" + tail,
      "$argon2id$v=19$t=1,m=8,p=1" + tail,
      "$argon2id$v=19$m=,t=1,p=1" + tail,
      "$argon2id$v=19$m=8,t=1,p=1",
      "$argon2id$v=19$m=8,t=1,p=1$",
      good.substr(0, good.size() - 1),
      std::string(good).insert(5, 1, '\0'),
      // Correct hashes the library would accept, refused for their cost.
      library_phc(Argon2_id, 17, 8, 1, "pw"),
      library_phc(Argon2_id, 1, 136, 17, "pw"),
      // Would need more than 256 MiB of memory.
      "$argon2id$v=19$m=262145,t=1,p=1" + tail,
      "$argon2id$v=19$m=1048576,t=1,p=1" + tail,
      "$argon2id$v=19$m=18446744073709551615,t=1,p=1" + tail,
      "$argon2id$v=19$m=99999999999999999999999,t=1,p=1" + tail,
  };
  // The unaltered string has to verify first, or the refusals below would prove nothing about the
  // alterations.
  ASSERT_TRUE(verify_password_phc(good, bytes_of("pw")));
  for (const auto& phc : cases) {
    EXPECT_FALSE(verify_password_phc(phc, bytes_of("pw"))) << phc;
  }
}

}  // namespace
}  // namespace quillet::crypto
