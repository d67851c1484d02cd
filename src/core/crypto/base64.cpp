/*
 * Converts between bytes and base64 text, three bytes to four characters and back. The encoder
 * indexes one alphabet with 6-bit pieces, and the decoder uses a reverse table computed from that
 * same alphabet at compile time, so the two directions cannot drift apart. The decoder collects
 * bits in an accumulator and hands out a byte whenever eight are there.
 */
#include "core/crypto/base64.h"

#include <fmt/format.h>

#include <array>

namespace quillet::crypto {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Real values end at 63, so 0xff cannot be mistaken for one.
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = make_decode_table();

core::Error decode_error(const std::string& what) {
  return core::Error("Base64 decode error: " + what);
}

}  // namespace

std::string base64_encode(ByteView bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // The byte 0x4d becomes 0x4d0000, whose top two 6-bit pieces are 19 and 16, so the text is
    // "TQ==".
    const std::uint32_t group = bytes[i] << 16;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += '=';
  }
  return out;
}

core::Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) {
    return decode_error(fmt::format("invalid length {}, expected a multiple of 4", text.size()));
  }
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') {
    // The length is a non-zero multiple of 4 here, so there is a character before the last.
    padding = text[text.size() - 2] == '=' ? 2 : 1;
  }
  const std::size_t data_chars = text.size() - padding;

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (std::size_t i = 0; i < data_chars; ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    const std::uint8_t value = kDecode[c];
    if (value == kInvalid) {
      // At most two "=" were counted as padding; in "A===" the one at offset 1 is still read as
      // data and ends here.
      if (c == '=') {
        return decode_error(fmt::format("invalid padding at offset {}", i));
      }
      return decode_error(fmt::format("invalid character 0x{:02x} at offset {}", c, i));
    }
    bits = (bits << 6) | value;
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> bit_count));
      // Keeps only the bits not yet handed out. "TQ==" leaves four zero bits, while "TR==" leaves
      // 1 and is refused below.
      bits &= (1u << bit_count) - 1;
    }
  }
  // With one "=" the last group carries 18 bits (2 spare), with two 12 bits
  // (4 spare); the spare bits must be zero.
  if (bits != 0) {
    return decode_error(fmt::format("non-zero trailing bits at offset {}", data_chars - 1));
  }
  return out;
}

}  // namespace quillet::crypto
