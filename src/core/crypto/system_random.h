// Random bytes from the operating system's generator (OpenSSL's RAND_bytes,
// seeded from the kernel), for nonces.
#pragma once

#include <cstdint>
#include <span>

#include "core/result.h"

namespace quillet::crypto {

// Fills the buffer; fails with "Random source error: " when the generator
// cannot deliver, never with predictable bytes.
core::Status fill_random(std::span<std::uint8_t> out);

}  // namespace quillet::crypto
