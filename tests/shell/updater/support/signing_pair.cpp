/*
 * Makes an Ed25519 key with OpenSSL and writes the key and its signatures as minisign text files,
 * each wrapped once more in base64. public_key() and sign() put the same random id in front of
 * their bytes, which ties a signature to its key. sign() calls raw_sign() twice: for the package
 * or its digest, then for that signature joined with the trusted comment.
 */
#include "shell/updater/support/signing_pair.h"

#include <openssl/rand.h>

#include <vector>

#include "core/crypto/base64.h"
#include "core/crypto/ed25519.h"

namespace quillet::shell::updater {

std::string base64(std::string_view bytes) {
  return crypto::base64_encode(crypto::bytes_of(bytes));
}

SigningPair::SigningPair() {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY_keygen_init(context);
  EVP_PKEY_keygen(context, &key_);
  EVP_PKEY_CTX_free(context);
  RAND_bytes(id.data(), static_cast<int>(id.size()));
}

SigningPair::~SigningPair() {
  EVP_PKEY_free(key_);
}

std::string SigningPair::public_key() const {
  std::array<std::uint8_t, 32> raw{};
  std::size_t size = raw.size();
  EVP_PKEY_get_raw_public_key(key_, raw.data(), &size);
  std::string line = "Ed";
  line.append(id.begin(), id.end());
  line.append(raw.begin(), raw.end());
  // The comment line takes 56 bytes and the 42 key bytes become 56 characters and a line end, 113
  // in all, which base64 turns into 152 characters.
  return base64("untrusted comment: minisign public key 0000000000000000\n" + base64(line) + "\n");
}

std::string SigningPair::raw_sign(std::string_view bytes) const {
  std::array<std::uint8_t, 64> signature{};
  std::size_t size = signature.size();
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // Ed25519 does its own hashing, so the digest type must be null and the bytes are signed in one
  // call.
  EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
  EVP_DigestSign(context, signature.data(), &size,
                 reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  EVP_MD_CTX_free(context);
  return std::string(signature.begin(), signature.end());
}

std::string SigningPair::sign(std::string_view package, bool prehashed,
                              std::string_view trusted_comment) const {
  std::string message(package);
  if (prehashed) {
    const auto digest = crypto::blake2b512(crypto::bytes_of(package));
    message.assign(digest.begin(), digest.end());
  }
  const std::string signature = raw_sign(message);
  std::string line = prehashed ? "ED" : "Ed";
  line.append(id.begin(), id.end());
  line += signature;
  // Covers the 64 raw signature bytes and the comment without its "trusted comment: " label.
  const std::string global = raw_sign(signature + std::string(trusted_comment));
  return base64("untrusted comment: signature from minisign secret key\n" + base64(line) +
                "\ntrusted comment: " + std::string(trusted_comment) + "\n" + base64(global) +
                "\n");
}

}  // namespace quillet::shell::updater
