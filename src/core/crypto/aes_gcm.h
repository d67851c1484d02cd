// AES-256-GCM sealing with a fresh random 12-byte nonce per call and the
// 16-byte tag appended to the ciphertext; no associated data.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/crypto/secret.h"
#include "core/result.h"

namespace quillet::crypto {

inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
// GCM's own limit on one message: 2^36 - 32 bytes.
inline constexpr std::uint64_t kMaxPlaintextSize = (std::uint64_t{1} << 36) - 32;

struct Sealed {
  std::array<std::uint8_t, kNonceSize> nonce;
  std::vector<std::uint8_t> ciphertext;  // with the tag at the end
};

// Errors: "Encryption error: " and the reason.
core::Result<Sealed> encrypt_aes_gcm(const SecretKey& key, ByteView plaintext);

// Errors: "Decryption error: " and the reason: a nonce that is not 12 bytes,
// input shorter than the tag, or a tag that does not verify (wrong key or
// changed bytes).
core::Result<SecretBytes> decrypt_aes_gcm(const SecretKey& key, ByteView nonce,
                                          ByteView ciphertext);

}  // namespace quillet::crypto
