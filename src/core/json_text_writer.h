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
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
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
  void string(std::string_view text) {
    before_value();
    quoted(text);
  }
  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // A member's key; its value follows.
  void key(std::string_view name) {
    separate();
    quoted(name);
    if (indented_) {
      append(": ");
    } else {
      out_.push_back(':');
    }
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
    open_.push_back(true);
  }

  void close(char bracket) {
    const bool empty = open_.back();
    open_.pop_back();
    if (!empty && indented_) new_line(open_.size());
    out_.push_back(bracket);
  }

  // A value directly after its key stands on the key's line; any other value
  // inside an object or array is separated from the one before.
  void before_value() {
    if (after_key_) {
      after_key_ = false;
    } else if (!open_.empty()) {
      separate();
    }
  }

  void separate() {
    if (!open_.back()) out_.push_back(',');
    open_.back() = false;
    if (indented_) new_line(open_.size());
  }

  void new_line(std::size_t level) {
    static constexpr std::string_view kSpaces =
        "                                                                ";
    out_.push_back('\n');
    for (std::size_t spaces = level * 2; spaces > 0;) {
      const std::size_t chunk = spaces < kSpaces.size() ? spaces : kSpaces.size();
      out_.append(kSpaces.data(), chunk);
      spaces -= chunk;
    }
  }

  void quoted(std::string_view text) {
    if (!is_valid_utf8(text)) failed_ = true;
    out_.push_back('"');
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t run = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(p[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out_.append(p + run, i - run);
      run = i + 1;
      escape(c);
    }
    out_.append(p + run, n - run);
    out_.push_back('"');
  }

  void escape(unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
      case '"':
        append("\\\"");
        return;
      case '\\':
        append("\\\\");
        return;
      case '\b':
        append("\\b");
        return;
      case '\f':
        append("\\f");
        return;
      case '\n':
        append("\\n");
        return;
      case '\r':
        append("\\r");
        return;
      case '\t':
        append("\\t");
        return;
      default: {
        const char unicode[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out_.append(unicode, sizeof unicode);
      }
    }
  }

  Out& out_;
  bool indented_;
  bool after_key_ = false;
  bool failed_ = false;
  // One entry per open object or array: whether nothing is in it yet.
  std::vector<bool> open_;
};

}  // namespace quillet::core::json
