/*
 * Turns OpenSSL's queued error into text, taking the code before the queue is cleared, since
 * clearing discards it.
 */
#include "core/crypto/openssl_error.h"

#include <openssl/err.h>

namespace quillet::crypto {

std::string take_openssl_error(std::string_view fallback) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  return reason != nullptr ? std::string(reason) : std::string(fallback);
}

}  // namespace quillet::crypto
