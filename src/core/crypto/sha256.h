// SHA-256 digests (OpenSSL).
#pragma once

#include <array>
#include <cstdint>

#include "core/crypto/secret.h"

namespace quillet::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(ByteView bytes);

}  // namespace quillet::crypto
