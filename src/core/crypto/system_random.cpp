/*
 * Fills a buffer with random bytes from OpenSSL, piece by piece.
 */
#include "core/crypto/system_random.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>

#include "core/crypto/openssl_error.h"

namespace quillet::crypto {

core::Status fill_random(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    // RAND_bytes takes an int length, so a longer buffer needs several calls.
    const std::size_t chunk = std::min<std::size_t>(out.size(), INT_MAX);
    if (RAND_bytes(out.data(), static_cast<int>(chunk)) != 1) {
      return core::Error("Random source error: " + take_openssl_error("no entropy"));
    }
    out = out.subspan(chunk);
  }
  return {};
}

}  // namespace quillet::crypto
