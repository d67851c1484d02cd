// The forward reader behind the record readers' fast path.
//
// A Cursor walks a JSON text token by token, so records are filled straight
// from the text without building a document first. It accepts only what
// json::parse accepts (strict JSON, at most max_depth levels of nesting) and
// gives the same values, but it never reports an error: at anything wrong or
// unusual it answers false, and the caller reads the text through the
// document (json::parse), which gives the error text. The text must already
// be known to be valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::core::json {

// A string token as it stands in the text, between its quotes.
struct RawString {
  std::string_view raw;
  std::size_t decoded_size = 0;  // bytes once the escapes are resolved
  bool escaped = false;          // false: raw is already the text
};

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // A place to come back to (position and nesting).
  struct Mark {
    std::size_t position;
    std::size_t depth;
  };
  Mark mark() const { return {pos_, depth_}; }
  void reset(Mark mark) {
    pos_ = mark.position;
    depth_ = mark.depth;
  }
  std::string_view text() const { return text_; }
  std::size_t position() const { return pos_; }
  // Objects and arrays open around the cursor.
  std::size_t depth() const { return depth_; }

  // Skips white space and gives the next byte without taking it; '\0' at the
  // end of the text.
  char peek() {
    skip_white_space();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  // True when only white space is left.
  bool at_end() {
    skip_white_space();
    return pos_ == text_.size();
  }

  // '{' or '[' (counting the nesting), and the matching close.
  bool begin_object() { return open('{'); }
  bool begin_array() { return open('['); }
  // Takes the closing byte when it comes next: an empty object or array.
  bool close_if(char close);
  // After a member or element: ',' gives true with `more`; the closing byte
  // gives true without.
  bool next(char close, bool& more);

  // The literal null, true or false.
  bool literal(std::string_view word);
  bool boolean(bool& out);
  // A string token, checked (escapes, control characters, surrogate pairs).
  bool string(RawString& out);
  // A member's key and the colon after it.
  bool key(RawString& out);
  // A non-negative integer without fraction or exponent that fits 64 bits.
  // False, with nothing taken, for any other token.
  bool plain_unsigned(std::uint64_t& out);
  // Any one value, checked and passed over.
  bool skip_value();

  // Writes the text of a checked string (decoded_size bytes) to `out`.
  static void decode(const RawString& string, char* out);
  static std::string decoded(const RawString& string);

 private:
  void skip_white_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++pos_;
    }
  }
  bool open(char c);
  bool number();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
};

// A key compared with a known name, escapes resolved.
bool key_equals(const RawString& key, std::string_view name);

}  // namespace quillet::core::json
