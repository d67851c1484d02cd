/*
 * Wraps ICU's character properties, lower-casing and UTF-8 macros behind standard string types.
 * Decoding works on byte positions and turns ill-formed input into U+FFFD, while encoding replaces
 * values that UTF-8 cannot hold. Trimming and the UTF-16 conversion are built from these steps, so
 * they treat bad input in the same way.
 */
#include "core/unicode.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>

namespace quillet::core {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation_byte(char byte) {
  // Continuation bytes have the form 10xxxxxx, so the top two bits alone decide.
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

bool is_white_space(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

bool is_alphabetic(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_word_char(char32_t c) {
  return is_alphabetic(c) || is_numeric(c);
}

std::string to_lower(std::string_view text) {
  std::string lowered;
  lowered.reserve(text.size());
  icu::StringByteSink<std::string> sink(&lowered);
  UErrorCode status = U_ZERO_ERROR;
  // "" is the root locale; a null locale would follow the process locale.
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                            sink, nullptr, status);
  if (U_FAILURE(status)) {
    // The mapping itself cannot fail on any input; only memory can run out.
    throw std::bad_alloc();
  }
  return lowered;
}

std::optional<Scalar> scalar_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) {
    return std::nullopt;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  auto next = static_cast<std::int64_t>(pos);
  UChar32 c = 0;
  // Moves `next` past the decoded character and sets `c` negative when the bytes are ill-formed;
  // the distance moved becomes the length.
  U8_NEXT(bytes, next, length, c);
  const char32_t value = c < 0 ? kReplacement : static_cast<char32_t>(c);
  return Scalar{value, static_cast<std::size_t>(next) - pos};
}

std::size_t encode_utf8(char32_t c, std::span<char, 4> out) {
  static_assert(U8_MAX_LENGTH == 4);
  // The check must come before the append, because the unsafe macro does not test its input.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    c = kReplacement;
  }
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(out.data(), length, static_cast<UChar32>(c));
  return static_cast<std::size_t>(length);
}

void append_utf8(std::string& text, char32_t c) {
  std::array<char, 4> encoded{};
  text.append(encoded.data(), encode_utf8(c, encoded));
}

std::size_t last_char_start(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto pos = static_cast<std::int64_t>(text.size());
  // Steps back over one whole character, and no further than byte 0.
  U8_BACK_1(bytes, 0, pos);
  return static_cast<std::size_t>(pos);
}

std::size_t next_char_boundary(std::string_view text, std::size_t pos) {
  // Looks only at continuation bytes and does not validate: in the two bytes C3 A9, position 1
  // moves to 2 while position 0 stays.
  while (pos < text.size() && is_continuation_byte(text[pos])) {
    ++pos;
  }
  return std::min(pos, text.size());
}

// The result is a view into the caller's text and lives no longer than that text.
std::string_view trim_white_space(std::string_view text) {
  while (const std::optional<Scalar> c = scalar_at(text, 0)) {
    if (!is_white_space(c->value)) break;
    text.remove_prefix(c->length);
  }
  while (!text.empty()) {
    const std::size_t start = last_char_start(text);
    // The text is not empty here, so `start` lies inside it and `scalar_at` has a value to give.
    if (!is_white_space(scalar_at(text, start)->value)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string utf16_to_utf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
      // step of `i` then skips the second half.
      append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else {
      append_utf8(out, u);  // a lone surrogate becomes U+FFFD
    }
  }
  return out;
}

}  // namespace quillet::core
