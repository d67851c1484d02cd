// Random bytes from the operating system's generator (OpenSSL's RAND_bytes,
// seeded from the kernel), and the 32-byte salts that key derivation uses.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"

namespace quillet::crypto {

inline constexpr std::size_t kSaltSize = 32;

// Fills the buffer; fails with "Random source error: " when the generator
// cannot deliver, never with predictable bytes.
core::Status fill_random(std::span<std::uint8_t> out);

// kSaltSize fresh random bytes.
core::Result<std::vector<std::uint8_t>> generate_salt();

}  // namespace quillet::crypto
