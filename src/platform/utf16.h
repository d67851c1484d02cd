// Conversions between UTF-8 and UTF-16, the desktop's text unit. Ill-formed input
// (bad UTF-8 bytes, unpaired surrogates) becomes U+FFFD. Also the two surrogate
// tests that code walking UTF-16 units needs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/unicode.h"

namespace quillet::platform {

constexpr bool is_high_surrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool is_low_surrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::u16string utf8_to_utf16(std::string_view utf8);

// What a call that copies text into a buffer of `max_units` units keeps: at most
// max_units - 1 units (room for the terminating zero), a pair cut when it falls
// at the end.
std::u16string buffer_units(std::u16string_view text, std::size_t max_units);
using core::utf16_to_utf8;

// A block of little-endian UTF-16 units (a CF_UNICODETEXT block): the units up to
// the first zero unit, and the block for a text with its terminating zero unit.
std::u16string utf16_from_block(std::span<const std::uint8_t> block);
std::vector<std::uint8_t> utf16_block(std::u16string_view units);

}  // namespace quillet::platform
