/*
 * Turns 16 random bytes into a record id: the generator stamps the fixed bits, then hands the
 * bytes to the hexadecimal formatter.
 */
#include "core/ids.h"

namespace quillet::core {

std::string uuid_to_string(const std::array<std::uint8_t, 16>& bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += hex[bytes[i] >> 4];
    text += hex[bytes[i] & 0x0F];
  }
  return text;
}

std::string new_uuid_v4(Random& random) {
  std::array<std::uint8_t, 16> bytes{};
  random.fill(bytes);
  // The mask keeps the low four random bits: 0xAB becomes 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return uuid_to_string(bytes);
}

}  // namespace quillet::core
