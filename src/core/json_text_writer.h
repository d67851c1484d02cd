// Writing JSON text token by token, so records go straight from their field
// tables into the output without a document in between.
//
// TextWriter<Out> appends to any buffer with append(const char*, size) and
// push_back(char): a std::string, or a buffer for secrets that wipes its
// memory as it grows. The text is byte for byte what nlohmann's dump gives for
// the same document: indented (two spaces a level, one member or element a
// line, "[]" and "{}" when empty) or compact; strings escaped as JSON requires
// and no further (\b \f \n \r \t, other control characters as \u00xx, every
// other character unchanged). A text that is not valid UTF-8 marks the
// writer failed, as nlohmann's dump refuses it.
//
// An Out that also lends room at its end (`char* room(size)`, up to
// `kRoomLimit` bytes, then `commit(end)`), such as core::FileOut, gets each
// quoted text with what stands around it written in one go.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.h"

namespace quillet::core::json {

template <class Out>
class TextWriter {
 public:
  TextWriter(Out& out, bool indented) : out_(out), indented_(indented) {}

  void null() {
    before_value();
    append("null");
  }
  void boolean(bool b) {
    before_value();
    append(b ? std::string_view("true") : std::string_view("false"));
  }
  template <class Integer>
  void integer(Integer i) {
    before_value();
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), i).ptr;
    out_.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
  }
  void string(std::string_view text) { quoted(value_separator(), text, kNothing); }
  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // A member's key; its value follows.
  void key(std::string_view name) {
    quoted(separator(), name, indented_ ? std::string_view(": ") : std::string_view(":"));
    after_key_ = true;
  }

  // A value given as a document, for types without a writer of their own:
  // dumped by nlohmann and indented to where it stands.
  void document(const nlohmann::ordered_json& value) {
    std::string text;
    try {
      text = value.dump(indented_ ? 2 : -1, ' ', /*ensure_ascii=*/false,
                        nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::type_error&) {
      failed_ = true;
      return;
    }
    before_value();
    std::size_t from = 0;
    for (std::size_t line = text.find('\n'); line != std::string::npos;
         line = text.find('\n', from)) {
      out_.append(text.data() + from, line - from);
      new_line(open_.size());
      from = line + 1;
    }
    out_.append(text.data() + from, text.size() - from);
  }

  // A text was not valid UTF-8; the output is then not to be used.
  bool failed() const { return failed_; }

 private:
  void append(std::string_view text) { out_.append(text.data(), text.size()); }

  void open(char bracket) {
    before_value();
    out_.push_back(bracket);
    open_.push_back(1);
  }

  void close(char bracket) {
    const bool empty = open_.back() != 0;
    open_.pop_back();
    if (!empty && indented_) new_line(open_.size());
    out_.push_back(bracket);
  }

  void before_value() { append(value_separator()); }

  // A value directly after its key stands on the key's line; any other value
  // inside an object or array is separated from the one before.
  std::string_view value_separator() {
    if (after_key_) {
      after_key_ = false;
      return kNothing;
    }
    return open_.empty() ? kNothing : separator();
  }

  // What goes before a member or element of the innermost container: a comma
  // unless it is the first, and in the indented form a line break and the
  // indentation. Returned for the caller to write, but for indentation
  // deeper than kBreak holds, which is written here.
  std::string_view separator() {
    const bool first = open_.back() != 0;
    open_.back() = 0;
    const std::size_t skip = first ? 1 : 0;
    if (!indented_) return kBreak.substr(0, first ? 0 : 1);
    const std::size_t spaces = open_.size() * 2;
    if (spaces <= kMaxSpaces) return kBreak.substr(skip, 2 - skip + spaces);
    line_break(open_.size(), skip);
    return kNothing;
  }

  void new_line(std::size_t level) { line_break(level, 1); }

  // ",\n" from `skip` on, then two spaces a level.
  void line_break(std::size_t level, std::size_t skip) {
    std::size_t spaces = level * 2;
    const std::size_t first = std::min(spaces, kMaxSpaces);
    out_.append(kBreak.data() + skip, 2 - skip + first);
    for (spaces -= first; spaces > 0;) {
      const std::size_t chunk = std::min(spaces, kMaxSpaces);
      out_.append(kBreak.data() + 2, chunk);
      spaces -= chunk;
    }
  }

  // `before`, the text in quotes, `after`. Runs of bytes that need no escape
  // are taken eight bytes at a time; the UTF-8 check runs only over texts
  // that hold a byte above ASCII, from the first such byte on.
  void quoted(std::string_view before, std::string_view text, std::string_view after) {
    constexpr std::size_t kMostPerByte = 6;  // \u00xx
    if constexpr (kLendsRoom) {
      const std::size_t most = before.size() + 2 + text.size() * kMostPerByte + after.size();
      if (text.size() <= Out::kRoomLimit / kMostPerByte && most <= Out::kRoomLimit) {
        quoted_in_room(before, text, after, out_.room(most));
        return;
      }
    }
    append(before);
    out_.push_back('"');
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t run = 0;
    bool checked = false;
    for (std::size_t i = 0; i < n;) {
      while (n - i >= 8 && plain_block(p + i)) i += 8;
      for (const std::size_t end = std::min(i + 8, n); i < end; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (plain_byte(c, text, i, checked)) continue;
        out_.append(p + run, i - run);
        run = i + 1;
        char escape[kMostPerByte];
        out_.append(escape, escaped(c, escape));
      }
    }
    out_.append(p + run, n - run);
    out_.push_back('"');
    append(after);
  }

  // As quoted, into room lent by the output, ending with its commit.
  void quoted_in_room(std::string_view before, std::string_view text, std::string_view after,
                      char* to) {
    std::memcpy(to, before.data(), before.size());
    to += before.size();
    *to++ = '"';
    const char* p = text.data();
    const std::size_t n = text.size();
    bool checked = false;
    for (std::size_t i = 0; i < n;) {
      while (n - i >= 8 && plain_block(p + i)) {
        std::memcpy(to, p + i, 8);
        to += 8;
        i += 8;
      }
      // A short rest whose last eight bytes are plain: those eight rewrite
      // the bytes before the rest as they stand and add the rest.
      if (const std::size_t rest = n - i;
          rest > 0 && rest < 8 && n >= 8 && plain_block(p + n - 8)) {
        std::memcpy(to - (8 - rest), p + n - 8, 8);
        to += rest;
        break;
      }
      for (const std::size_t end = std::min(i + 8, n); i < end; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (plain_byte(c, text, i, checked)) {
          *to++ = static_cast<char>(c);
        } else {
          to += escaped(c, to);
        }
      }
    }
    *to++ = '"';
    std::memcpy(to, after.data(), after.size());
    out_.commit(to + after.size());
  }

  // Whether the byte at `i` of `text` stands as it is; the first byte above
  // ASCII has the rest of the text checked for UTF-8 (what precedes it is
  // ASCII, so the text is valid exactly when the rest is).
  bool plain_byte(unsigned char c, std::string_view text, std::size_t i, bool& checked) {
    if (c >= 0x80) {
      if (!checked && !is_valid_utf8(text.substr(i))) failed_ = true;
      checked = true;
      return true;
    }
    return c >= 0x20 && c != '"' && c != '\\';
  }

  // Whether the eight bytes at `p` are all ASCII without control characters,
  // quotes or backslashes.
  static bool plain_block(const char* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    std::uint64_t block = 0;
    std::memcpy(&block, p, sizeof block);
    const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    const std::uint64_t control = (block - kOnes * 0x20) & ~block & kHigh;
    const std::uint64_t quote = has_zero(block ^ (kOnes * '"'));
    const std::uint64_t backslash = has_zero(block ^ (kOnes * '\\'));
    return ((block & kHigh) | control | quote | backslash) == 0;
  }

  // Writes the escape of `c` (a control character, quote or backslash) to
  // `to`; its length.
  static std::size_t escaped(unsigned char c, char* to) {
    static constexpr char kHex[] = "0123456789abcdef";
    char letter = 0;
    switch (c) {
      case '"':
        letter = '"';
        break;
      case '\\':
        letter = '\\';
        break;
      case '\b':
        letter = 'b';
        break;
      case '\f':
        letter = 'f';
        break;
      case '\n':
        letter = 'n';
        break;
      case '\r':
        letter = 'r';
        break;
      case '\t':
        letter = 't';
        break;
      default: {
        const char unicode[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        std::memcpy(to, unicode, sizeof unicode);
        return sizeof unicode;
      }
    }
    to[0] = '\\';
    to[1] = letter;
    return 2;
  }

  static constexpr bool kLendsRoom = requires(Out & out, char* end) {
    { out.room(std::size_t{1}) } -> std::same_as<char*>;
    out.commit(end);
    { Out::kRoomLimit } -> std::convertible_to<std::size_t>;
  };
  static constexpr std::size_t kMaxSpaces = 64;
  static constexpr std::string_view kBreak =
      ",\n                                                                ";
  static_assert(kBreak.size() == 2 + kMaxSpaces);
  // Empty, but pointing somewhere, as the copies of it want.
  static constexpr std::string_view kNothing = kBreak.substr(0, 0);

  Out& out_;
  bool indented_;
  bool after_key_ = false;
  bool failed_ = false;
  // One entry per open object or array: whether nothing is in it yet (not a
  // vector<bool>, whose bit access costs on every token).
  std::vector<unsigned char> open_;
};

}  // namespace quillet::core::json
