// Ed25519 signature checks (OpenSSL), for signed downloads, and BLAKE2b-512
// digests, which signatures over a file's digest rather than the file use.
#pragma once

#include <array>
#include <cstdint>

#include "core/crypto/secret.h"

namespace quillet::crypto {

inline constexpr std::size_t kEd25519PublicKeySize = 32;
inline constexpr std::size_t kEd25519SignatureSize = 64;

// Whether the signature is the key's over the message; false for keys and
// signatures of the wrong length.
bool ed25519_verify(ByteView public_key, ByteView message, ByteView signature);

std::array<std::uint8_t, 64> blake2b512(ByteView bytes);

}  // namespace quillet::crypto
