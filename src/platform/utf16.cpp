/*
 * Converts text between UTF-8, UTF-16 and little-endian byte blocks. utf16_block() and
 * utf16_from_block() are inverses for text without a zero unit, since reading stops at the first
 * one.
 */
#include "platform/utf16.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/unicode.h"

namespace quillet::platform {
namespace {

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // The 20 bits left are split in two halves: U+1F600 gives 0xF600, hence 0xD83D and 0xDE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (const std::optional<core::Scalar> c = core::scalar_at(utf8, pos)) {
    append_utf16(out, c->value);
    pos += c->length;
  }
  return out;
}

std::u16string buffer_units(std::u16string_view text, std::size_t max_units) {
  // Without this, max_units - 1 would wrap and keep the whole text.
  if (max_units == 0) return {};
  return std::u16string(text.substr(0, std::min(text.size(), max_units - 1)));
}

std::u16string utf16_from_block(std::span<const std::uint8_t> block) {
  std::u16string units;
  // An odd last byte is ignored, and a block without a zero unit is read to its end.
  for (std::size_t i = 0; i + 1 < block.size(); i += 2) {
    const auto unit = static_cast<char16_t>(block[i] | (block[i + 1] << 8));
    if (unit == 0) break;
    units += unit;
  }
  return units;
}

std::vector<std::uint8_t> utf16_block(std::u16string_view units) {
  std::vector<std::uint8_t> block;
  block.reserve((units.size() + 1) * 2);
  for (char16_t unit : units) {
    block.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    block.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  // The terminating zero unit: "A" becomes the bytes 41 00 00 00.
  block.push_back(0);
  block.push_back(0);
  return block;
}

}  // namespace quillet::platform
