// Record ids: random version 4 UUIDs as 36 lower-case characters
// (8-4-4-4-12 hexadecimal digits separated by hyphens).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/random.h"

namespace quillet::core {

std::string uuid_to_string(const std::array<std::uint8_t, 16>& bytes);

// 16 random bytes with the version nibble set to 4 and the variant bits to 10.
std::string new_uuid_v4(Random& random);

}  // namespace quillet::core
