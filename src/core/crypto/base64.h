// Standard base64 (RFC 4648 section 4: "+" and "/", "=" padding) with a
// strict decoder: padding is required, white space is refused and the
// unused bits of the last character must be zero, so every byte string has
// exactly one accepted text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/secret.h"
#include "core/result.h"

namespace quillet::crypto {

std::string base64_encode(ByteView bytes);

// Errors read "Base64 decode error: " and what is wrong where.
core::Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace quillet::crypto
