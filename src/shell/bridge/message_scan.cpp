/*
 * Walks once over the top-level object of a message and picks out its id and whether it is an
 * event. Scanner moves one position forward through the text, taking a key, a colon and a value in
 * turn, and skips nested values whole. When the text stops making sense, scan() returns what it
 * has found up to then instead of failing. Tokens are views into the caller's text, but the result
 * holds none of them.
 */
#include "shell/bridge/message_scan.h"

#include <limits>

namespace quillet::shell::bridge {
namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  ScannedMessage scan() {
    ScannedMessage found;
    bool id_seen = false;
    bool type_seen = false;
    skip_space();
    if (!take('{')) return found;
    skip_space();
    if (take('}')) return found;
    for (;;) {
      skip_space();
      const std::optional<std::string_view> key = string_token();
      skip_space();
      if (!key || !take(':')) return found;
      skip_space();
      const std::optional<std::string_view> value = value_token();
      if (!value) return found;
      // The first of a repeated key counts, as for the reader's lookup.
      if (*key == "\"id\"" && !id_seen) {
        // Set even if the value is no whole number: after "id":"x" a later "id":7 is ignored.
        id_seen = true;
        found.id = whole_number(*value);
      } else if (*key == "\"t\"" && !type_seen) {
        type_seen = true;
        found.is_emit = *value == "\"emit\"";
      }
      skip_space();
      if (take(',')) continue;
      return found;
    }
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  // Call only when at_end() is false; there is no bounds check here.
  char peek() const { return text_[pos_]; }

  bool take(char c) {
    if (at_end() || peek() != c) return false;
    ++pos_;
    return true;
  }

  void skip_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
      ++pos_;
    }
  }

  // A string with its quotes, escapes left as they are.
  std::optional<std::string_view> string_token() {
    const std::size_t start = pos_;
    if (!take('"')) return std::nullopt;
    while (!at_end()) {
      const char c = text_[pos_++];
      if (c == '\\') {
        // Skips the character after a backslash, so an escaped quote does not end the string. This
        // can move pos_ past the end, which is why at_end() tests with >=.
        ++pos_;
      } else if (c == '"') {
        return text_.substr(start, pos_ - start);
      }
    }
    return std::nullopt;
  }

  // Any value, nested ones to their closing bracket however deep.
  std::optional<std::string_view> value_token() {
    const std::size_t start = pos_;
    if (at_end()) return std::nullopt;
    if (peek() == '"') return string_token();
    if (peek() == '{' || peek() == '[') {
      // A counter instead of recursion, so deep nesting uses no stack. Opening and closing
      // brackets are only counted, not matched by kind.
      std::size_t depth = 0;
      while (!at_end()) {
        const char c = peek();
        if (c == '"') {
          // Strings are skipped whole, so a bracket inside one does not change the depth.
          if (!string_token()) return std::nullopt;
          continue;
        }
        ++pos_;
        if (c == '{' || c == '[') {
          ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
          return text_.substr(start, pos_ - start);
        }
      }
      return std::nullopt;
    }
    // A number, a word or anything else up to a delimiter; whether it is valid JSON is not
    // checked.
    while (!at_end() && peek() != ',' && peek() != '}' && peek() != ']' && peek() != ' ' &&
           peek() != '\t' && peek() != '\n' && peek() != '\r') {
      ++pos_;
    }
    if (pos_ == start) return std::nullopt;
    return text_.substr(start, pos_ - start);
  }

  // "0" or a digit other than 0 followed by digits, within 64 bits.
  static std::optional<std::uint64_t> whole_number(std::string_view token) {
    if (token.empty() || (token.size() > 1 && token[0] == '0')) return std::nullopt;
    std::uint64_t number = 0;
    for (const char c : token) {
      if (c < '0' || c > '9') return std::nullopt;
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // Tests before multiplying, because unsigned overflow would wrap silently. After
      // 1844674407370955161 a last digit of 5 still fits, as the result is 2^64 - 1, but a 6 gives
      // nullopt.
      if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
      number = number * 10 + digit;
    }
    return number;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

ScannedMessage scan_page_message(std::string_view text) {
  return Scanner(text).scan();
}

}  // namespace quillet::shell::bridge
