/*
 * Feeds bytes through a four-word hash state in eight-byte little-endian blocks, and hashes a
 * file's content with its length put in front, so that the result does not depend on the machine's
 * byte order.
 */
#include "sync/content_hash.h"

#include <fmt/format.h>

#include <bit>
#include <cstring>
#include <string>

namespace quillet::sync {
namespace {

struct SipState {
  std::uint64_t v0 = 0x736f6d6570736575ULL;
  std::uint64_t v1 = 0x646f72616e646f6dULL;
  std::uint64_t v2 = 0x6c7967656e657261ULL;
  std::uint64_t v3 = 0x7465646279746573ULL;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void block(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

// `n` is at most 8, as a shift by 64 bits or more is undefined; with 0 it reads nothing and gives
// 0.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value |= std::uint64_t{p[i]} << (8 * i);
  return value;
}

}  // namespace

std::uint64_t siphash13(std::string_view bytes) {
  SipState s;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t full = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) s.block(load_le(p + i, 8));
  // Ten bytes make one full block; the other two go in the low bytes here and the length, 10, in
  // the top byte. Empty input still gets this block.
  const std::uint64_t last =
      load_le(p + full, bytes.size() - full) | (std::uint64_t{bytes.size() & 0xff} << 56);
  s.block(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::string local_file_hash(std::string_view content) {
  std::string message(8 + content.size(), '\0');
  const std::uint64_t length = content.size();
  for (int i = 0; i < 8; ++i) message[i] = static_cast<char>((length >> (8 * i)) & 0xff);
  // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
  if (!content.empty()) std::memcpy(message.data() + 8, content.data(), content.size());
  return fmt::format("{:016x}", siphash13(message));
}

}  // namespace quillet::sync
