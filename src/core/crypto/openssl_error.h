// The text of the oldest error in OpenSSL's error queue of this thread (the
// queue is emptied), or the given fallback when the queue holds none.
#pragma once

#include <string>
#include <string_view>

namespace quillet::crypto {

std::string take_openssl_error(std::string_view fallback);

}  // namespace quillet::crypto
