// Unicode character tests, case mapping and trimming.
//
// Offers the White_Space property, the alphabetic and numeric tests that
// make up a word character, full (context-sensitive) lower-casing of a UTF-8
// text, and the small UTF-8 steps the typed text needs: reading one scalar
// value, appending one, finding character boundaries, and UTF-16 to UTF-8. The character
// data comes from ICU, so it follows the Unicode version of the system.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet::core {

// The Unicode White_Space property (tab to carriage return, space, U+0085,
// U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white_space(char32_t c);

// The Unicode Alphabetic property: letters of every script.
bool is_alphabetic(char32_t c);

// A Unicode number of any kind: decimal digits, letter numbers such as Roman
// numerals, and other numbers such as superscript digits.
bool is_numeric(char32_t c);

// A character that belongs to a word: alphabetic or numeric.
bool is_word_char(char32_t c);

// The full Unicode lower-case mapping of the whole text, independent of the
// user's locale (one character may become several, and a final capital sigma
// becomes a final small sigma). Ill-formed bytes are kept as they are.
std::string to_lower(std::string_view text);

// `text` without the White_Space characters at its start and end.
std::string_view trim_white_space(std::string_view text);

// One decoded character and the number of bytes it took. An ill-formed
// sequence decodes as U+FFFD and takes at least one byte, so a scan always
// moves forward.
struct Scalar {
  char32_t value;
  std::size_t length;
};

// Decodes the character that starts at byte `pos` of `text`; none at the end.
std::optional<Scalar> scalar_at(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of `c`; a surrogate or a value above U+10FFFF is
// appended as U+FFFD.
void append_utf8(std::string& text, char32_t c);
// The same into `out`, for a buffer of another kind; its length in bytes.
std::size_t encode_utf8(char32_t c, std::span<char, 4> out);

// UTF-16 units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view utf16);

// The byte position where the last character of `text` begins (0 when the
// text is empty); an ill-formed ending counts as one character.
std::size_t last_char_start(std::string_view text);

// The first character boundary at or after byte `pos` (the text's length when
// there is none).
std::size_t next_char_boundary(std::string_view text, std::size_t pos);

}  // namespace quillet::core
