// Conversions between UTF-8 and UTF-16, the desktop's text unit. Ill-formed input
// (bad UTF-8 bytes, unpaired surrogates) becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace quillet::platform {

std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

}  // namespace quillet::platform
