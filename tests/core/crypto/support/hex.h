// Hex texts for test vectors.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::crypto::testing {

// Bytes of a hex text; blanks are skipped so vectors can be copied as printed.
std::vector<std::uint8_t> from_hex(std::string_view hex);

std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace quillet::crypto::testing
