/*
 * Checks AES-256-GCM decryption against published vectors, then checks sealing by opening its own
 * output again. Encryption returns a nonce together with a ciphertext that ends in the 16-byte
 * tag, and both must go back into decryption unchanged, under the same key. The last test spoils
 * one input at a time and expects an error text in place of the plaintext.
 */
#include "core/crypto/aes_gcm.h"

#include <gtest/gtest.h>

#include "core/crypto/base64.h"
#include "core/crypto/support/hex.h"

namespace quillet::crypto {
namespace {

using testing::from_hex;
using testing::to_hex;

SecretKey key_of(std::uint8_t fill) {
  std::array<std::uint8_t, SecretKey::kSize> bytes{};
  bytes.fill(fill);
  return SecretKey(bytes);
}

// Test cases 13 and 14 of the GCM paper by McGrew and Viega (256-bit zero key,
// zero IV).
TEST(AesGcm, OpensPublishedVectors) {
  const auto key = key_of(0);
  const auto nonce = from_hex("000000000000000000000000");

  // The 32 hex digits are 16 bytes, the tag alone: an empty plaintext still has a tag to check.
  const auto empty = decrypt_aes_gcm(key, nonce, from_hex("530f8afbc74536b9a963b4f1c4cb738b"));
  ASSERT_TRUE(empty.ok()) << empty.error().text();
  EXPECT_TRUE(empty->empty());

  // The blank parts the 16 encrypted bytes from the 16-byte tag; from_hex drops it, so decryption
  // gets one 32-byte buffer.
  const auto block = decrypt_aes_gcm(
      key, nonce, from_hex("cea7403d4d606b6e074ec5d3baf39d18 d0d1c8a799996bf0265b98b5d48ab919"));
  ASSERT_TRUE(block.ok()) << block.error().text();
  EXPECT_EQ(to_hex(block->bytes()), "00000000000000000000000000000000");
}

TEST(AesGcm, SealThenOpen) {
  const auto key = key_of(7);
  for (std::string_view plain : {"", "x", "[{\"id\":\"1\",\"password\":\"hunter2\"}]"}) {
    const auto sealed = encrypt_aes_gcm(key, bytes_of(plain));
    ASSERT_TRUE(sealed.ok()) << sealed.error().text();
    // GCM adds no padding, so the one byte of "x" gives 1 + 16 = 17 bytes.
    EXPECT_EQ(sealed->ciphertext.size(), plain.size() + kTagSize);
    const auto opened = decrypt_aes_gcm(key, sealed->nonce, sealed->ciphertext);
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    EXPECT_EQ(opened->text(), plain);
  }
}

TEST(AesGcm, TwoSealsOfTheSameTextDiffer) {
  const auto key = key_of(7);
  const auto first = encrypt_aes_gcm(key, bytes_of("same entries"));
  const auto second = encrypt_aes_gcm(key, bytes_of("same entries"));
  ASSERT_TRUE(first.ok() && second.ok());
  // Under one key a repeated nonce repeats the GCM keystream, which would make these two
  // ciphertexts equal and expose how different plaintexts relate.
  EXPECT_NE(first->nonce, second->nonce);
  EXPECT_NE(first->ciphertext, second->ciphertext);
}

TEST(AesGcm, FailuresGiveTheirErrorText) {
  const auto key = key_of(7);
  const auto sealed = encrypt_aes_gcm(key, bytes_of("entries"));
  ASSERT_TRUE(sealed.ok());
  const std::vector<std::uint8_t> nonce(sealed->nonce.begin(), sealed->nonce.end());
  // The sealed "entries" is 7 + 16 = 23 bytes, so index 0 lies in the encrypted text and back() in
  // the tag.
  auto tampered = sealed->ciphertext;
  tampered[0] ^= 1;
  auto tampered_tag = sealed->ciphertext;
  tampered_tag.back() ^= 0x80;

  struct Case {
    const char* name;
    std::uint8_t key_fill;
    std::vector<std::uint8_t> nonce;
    std::vector<std::uint8_t> ciphertext;
    std::string error;
  };
  const Case cases[] = {
      {"wrong key", 8, nonce, sealed->ciphertext, "Decryption error: authentication failed"},
      {"changed ciphertext", 7, nonce, tampered, "Decryption error: authentication failed"},
      {"changed tag", 7, nonce, tampered_tag, "Decryption error: authentication failed"},
      {"11-byte nonce", 7, std::vector<std::uint8_t>(nonce.begin(), nonce.end() - 1),
       sealed->ciphertext, "Decryption error: nonce must be 12 bytes, got 11"},
      {"13-byte nonce", 7, from_hex("00000000000000000000000000"), sealed->ciphertext,
       "Decryption error: nonce must be 12 bytes, got 13"},
      {"shorter than the tag", 7, nonce,
       std::vector<std::uint8_t>(sealed->ciphertext.begin(), sealed->ciphertext.begin() + 15),
       "Decryption error: ciphertext of 15 bytes is shorter than the 16-byte tag"},
  };
  for (const auto& c : cases) {
    const auto opened = decrypt_aes_gcm(key_of(c.key_fill), c.nonce, c.ciphertext);
    ASSERT_FALSE(opened.ok()) << c.name;
    EXPECT_EQ(opened.error().text(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace quillet::crypto
