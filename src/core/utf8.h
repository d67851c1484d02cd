// UTF-8 validation, shared by the JSON reader and the import readers.
#pragma once

#include <string_view>

namespace quillet::core {

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence.
bool is_valid_utf8(std::string_view bytes);

}  // namespace quillet::core
