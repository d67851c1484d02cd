/*
 * Computes a SHA-256 digest in one OpenSSL call, keeping no state.
 */
#include "core/crypto/sha256.h"

#include <openssl/sha.h>

namespace quillet::crypto {

Sha256Digest sha256(ByteView bytes) {
  Sha256Digest digest{};
  SHA256(bytes.data(), bytes.size(), digest.data());
  return digest;
}

}  // namespace quillet::crypto
