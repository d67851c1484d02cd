// The content hash that tells whether a data file changed since its last
// sync: SipHash-1-3 with two zero keys over the content's byte length (8 bytes,
// little-endian) followed by the bytes, printed as 16 lower-case hex digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::sync {

// SipHash-1-3 of the bytes, keys 0 and 0.
std::uint64_t siphash13(std::string_view bytes);

// The hash of a file's content as the sync cache stores it.
std::string local_file_hash(std::string_view content);

}  // namespace quillet::sync
