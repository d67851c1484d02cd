/*
 * Checks and steps over JSON tokens in place, moving a byte position and a nesting depth along a
 * text it does not copy. Containers are read by opening, trying close_if for the empty case, then
 * alternating a member or element with next until `more` turns false. Strings go in two steps:
 * string checks the token and works out its decoded size, and decode later resolves the escapes
 * relying on that check. A false answer may leave the cursor partway through, so a caller that
 * wants to try again takes a mark first.
 */
#include "core/json_cursor.h"

#include <array>

#include "core/json_parse.h"

namespace quillet::core::json {
namespace {

// Bytes that end a plain run inside a string: the quote, the backslash and
// the control characters.
constexpr std::array<bool, 256> kStringStops = [] {
  std::array<bool, 256> stops{};
  for (int c = 0; c < 0x20; ++c) stops[c] = true;
  stops['"'] = true;
  stops['\\'] = true;
  return stops;
}();

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hexadecimal digits at `at`; -1 when they are not there.
long hex4(std::string_view text, std::size_t at) {
  // string may pass the very end of the text here. Comparing `at` first keeps the unsigned
  // subtraction from wrapping.
  if (at > text.size() || text.size() - at < 4) return -1;
  long value = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const int digit = hex_value(text[at + k]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool is_high_surrogate(long code) {
  return code >= 0xD800 && code <= 0xDBFF;
}

bool is_low_surrogate(long code) {
  return code >= 0xDC00 && code <= 0xDFFF;
}

// Must agree with put_utf8 byte for byte: string works out decoded_size from this, and decode
// writes with put_utf8.
std::size_t utf8_length(long code) {
  if (code < 0x80) return 1;
  if (code < 0x800) return 2;
  if (code < 0x10000) return 3;
  return 4;
}

// Returns the position after the last byte written, so calls chain. U+20AC takes the third branch
// and gives E2 82 AC.
char* put_utf8(long code, char* out) {
  const auto byte = [](long b) { return static_cast<char>(static_cast<unsigned char>(b)); };
  if (code < 0x80) {
    *out++ = byte(code);
  } else if (code < 0x800) {
    *out++ = byte(0xC0 | (code >> 6));
    *out++ = byte(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = byte(0xE0 | (code >> 12));
    *out++ = byte(0x80 | ((code >> 6) & 0x3F));
    *out++ = byte(0x80 | (code & 0x3F));
  } else {
    *out++ = byte(0xF0 | (code >> 18));
    *out++ = byte(0x80 | ((code >> 12) & 0x3F));
    *out++ = byte(0x80 | ((code >> 6) & 0x3F));
    *out++ = byte(0x80 | (code & 0x3F));
  }
  return out;
}

}  // namespace

// The depth limit also bounds the recursion of readers that open containers through here, such as
// skip_value.
bool Cursor::open(char c) {
  if (peek() != c || depth_ >= max_depth) return false;
  ++pos_;
  ++depth_;
  return true;
}

bool Cursor::close_if(char close) {
  if (peek() != close) return false;
  ++pos_;
  --depth_;
  return true;
}

// After a comma the closing byte is not looked for, so in `[1,]` the next element read meets `]`
// and fails.
bool Cursor::next(char close, bool& more) {
  const char c = peek();
  if (c == ',') {
    ++pos_;
    more = true;
    return true;
  }
  if (c == close) {
    ++pos_;
    --depth_;
    more = false;
    return true;
  }
  return false;
}

// Compares just the word's own bytes: `trueish` passes here and is refused by the next or at_end
// that follows.
bool Cursor::literal(std::string_view word) {
  skip_white_space();
  if (text_.substr(pos_, word.size()) != word) return false;
  pos_ += word.size();
  return true;
}

bool Cursor::boolean(bool& out) {
  if (literal("true")) {
    out = true;
    return true;
  }
  if (literal("false")) {
    out = false;
    return true;
  }
  return false;
}

bool Cursor::string(RawString& out) {
  if (peek() != '"') return false;
  const char* p = text_.data();
  const std::size_t n = text_.size();
  const std::size_t start = pos_ + 1;
  std::size_t i = start;
  std::size_t overhead = 0;  // raw bytes the escapes take beyond their text
  for (;;) {
    while (i < n && !kStringStops[static_cast<unsigned char>(p[i])]) ++i;
    if (i >= n || p[i] != '\\') break;
    if (i + 1 >= n) return false;
    switch (p[i + 1]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        overhead += 1;
        i += 2;
        break;
      case 'u': {
        const long code = hex4(text_, i + 2);
        if (code < 0 || is_low_surrogate(code)) return false;
        if (is_high_surrogate(code)) {
          if (i + 7 >= n || p[i + 6] != '\\' || p[i + 7] != 'u') return false;
          // hex4 gives -1 for bad digits, which is no low surrogate either, so both cases are
          // refused here.
          if (!is_low_surrogate(hex4(text_, i + 8))) return false;
          overhead += 12 - 4;
          i += 12;
        } else {
          overhead += 6 - utf8_length(code);
          i += 6;
        }
        break;
      }
      default:
        return false;
    }
  }
  if (i >= n || p[i] != '"') return false;
  out.raw = text_.substr(start, i - start);
  out.decoded_size = out.raw.size() - overhead;
  // Each escape is longer than its text by at least one byte, so zero overhead means there was
  // none.
  out.escaped = overhead != 0;
  pos_ = i + 1;
  return true;
}

bool Cursor::key(RawString& out) {
  if (!string(out) || peek() != ':') return false;
  ++pos_;
  return true;
}

bool Cursor::plain_unsigned(std::uint64_t& out) {
  skip_white_space();
  std::size_t i = pos_;
  if (i >= text_.size() || !is_digit(text_[i])) return false;
  if (text_[i] == '0' && i + 1 < text_.size() && is_digit(text_[i + 1])) return false;
  std::uint64_t value = 0;
  for (; i < text_.size() && is_digit(text_[i]); ++i) {
    const auto digit = static_cast<std::uint64_t>(text_[i] - '0');
    // Tests before multiplying, so value cannot wrap: after 1844674407370955161 a digit 5 still
    // fits and a 6 does not.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  // pos_ has not moved past the digits yet, so the caller can read 1.5 again as another kind of
  // number.
  if (i < text_.size() && (text_[i] == '.' || text_[i] == 'e' || text_[i] == 'E')) return false;
  out = value;
  pos_ = i;
  return true;
}

// The number grammar; a token that is not a short integer is also given to
// json::parse, which refuses one that overflows a double.
bool Cursor::number() {
  skip_white_space();
  const std::size_t start = pos_;
  std::size_t i = pos_;
  const auto digits = [&] {
    const std::size_t first = i;
    while (i < text_.size() && is_digit(text_[i])) ++i;
    return i - first;
  };
  if (i < text_.size() && text_[i] == '-') ++i;
  if (i >= text_.size() || !is_digit(text_[i])) return false;
  // A leading zero ends the integer part: for 01 the cursor stops before the 1, which next or
  // at_end then refuses.
  const std::size_t integer_digits = text_[i] == '0' ? (++i, 1) : digits();
  // Eighteen digits fit a signed 64-bit integer whatever they are, so overflow needs no further
  // look.
  bool plain = integer_digits <= 18;
  if (i < text_.size() && text_[i] == '.') {
    ++i;
    if (digits() == 0) return false;
    plain = false;
  }
  if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
    ++i;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
    if (digits() == 0) return false;
    plain = false;
  }
  // parse does not come back to this method: its own Cursor reads integers with plain_unsigned.
  if (!plain && !parse(text_.substr(start, i - start)).ok()) return false;
  pos_ = i;
  return true;
}

bool Cursor::skip_value() {
  switch (peek()) {
    case '{': {
      if (!begin_object()) return false;
      if (close_if('}')) return true;
      for (bool more = true; more;) {
        RawString name;
        if (!key(name) || !skip_value() || !next('}', more)) return false;
      }
      return true;
    }
    case '[': {
      if (!begin_array()) return false;
      if (close_if(']')) return true;
      for (bool more = true; more;) {
        if (!skip_value() || !next(']', more)) return false;
      }
      return true;
    }
    case '"': {
      RawString ignored;
      return string(ignored);
    }
    case 't':
      return literal("true");
    case 'f':
      return literal("false");
    case 'n':
      return literal("null");
    default:
      return number();
  }
}

// Indexes without bounds checks, so `string` must come from a successful Cursor::string, and `out`
// needs room for decoded_size bytes.
void Cursor::decode(const RawString& string, char* out) {
  const std::string_view raw = string.raw;
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t slash = raw.find('\\', i);
    const std::size_t run_end = slash == std::string_view::npos ? raw.size() : slash;
    raw.copy(out, run_end - i, i);
    out += run_end - i;
    i = run_end;
    if (i == raw.size()) break;
    const char kind = raw[i + 1];
    i += 2;
    switch (kind) {
      case 'b':
        *out++ = '\b';
        break;
      case 'f':
        *out++ = '\f';
        break;
      case 'n':
        *out++ = '\n';
        break;
      case 'r':
        *out++ = '\r';
        break;
      case 't':
        *out++ = '\t';
        break;
      case 'u': {
        long code = hex4(raw, i);
        i += 4;
        if (is_high_surrogate(code)) {
          code = 0x10000 + ((code - 0xD800) << 10) + (hex4(raw, i + 2) - 0xDC00);
          i += 6;
        }
        out = put_utf8(code, out);
        break;
      }
      default:  // '"', '\\', '/'
        *out++ = kind;
    }
  }
}

std::string Cursor::decoded(const RawString& string) {
  if (!string.escaped) return std::string(string.raw);
  std::string out(string.decoded_size, '\0');
  decode(string, out.data());
  return out;
}

bool key_equals(const RawString& key, std::string_view name) {
  if (!key.escaped) return key.raw == name;
  // The size test spares building a decoded string for a key that cannot match.
  return key.decoded_size == name.size() && Cursor::decoded(key) == name;
}

}  // namespace quillet::core::json
