/*
 * Checks Ed25519 signatures and computes BLAKE2b-512 digests through OpenSSL's EVP functions,
 * keeping nothing between calls.
 */
#include "core/crypto/ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace quillet::crypto {

bool ed25519_verify(ByteView public_key, ByteView message, ByteView signature) {
  if (public_key.size() != kEd25519PublicKeySize || signature.size() != kEd25519SignatureSize) {
    return false;
  }
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()),
      EVP_PKEY_free);
  if (!key) return false;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        EVP_MD_CTX_free);
  // The digest type stays null because Ed25519 does its own hashing; for the same reason the
  // message goes in whole, in one call, not in pieces.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return false;
  }
  // Only 1 means a match; 0 and negative results both count as a failed check.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                          message.size()) == 1;
}

std::array<std::uint8_t, 64> blake2b512(ByteView bytes) {
  std::array<std::uint8_t, 64> digest{};
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_blake2b512(), nullptr);
  return digest;
}

}  // namespace quillet::crypto
