/*
 * Parses JSON text into a Value by two routes. After the UTF-8 and byte-order-mark checks,
 * QuickReader walks the text recursively with a Cursor; when it gives up, for an error or merely a
 * number it does not take, its partial result is dropped and nlohmann reads the text again from
 * the start. That second pass sends events to DomBuilder, which keeps a stack of open containers
 * and holds the error text or the finished root for result. Both routes must agree on values and
 * on the depth limit, since a caller cannot tell which one ran.
 */
#include "core/json_parse.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/json_cursor.h"
#include "core/utf8.h"

namespace quillet::core::json {
namespace {

// Builds a Value from nlohmann's SAX events.
class DomBuilder {
 public:
  bool null() { return put(Value()); }
  bool boolean(bool b) { return put(Value(b)); }
  bool number_integer(std::int64_t i) { return put(Value(i)); }
  bool number_unsigned(std::uint64_t u) { return put(Value(u)); }
  bool number_float(double d, const std::string&) { return put(Value(d)); }
  bool string(std::string& s) { return put(Value(std::move(s))); }
  bool binary(nlohmann::json::binary_t&) { return false; }

  bool start_object(std::size_t) { return open(/*is_object=*/true); }
  // The key waits in its object's frame until put takes it; containers nested in the value have
  // frames of their own.
  bool key(std::string& k) {
    frames_.back().key = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(/*is_object=*/false); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
    std::string text = e.what();
    // Drop nlohmann's "[json.exception.parse_error.101] " marker.
    if (const auto end = text.find("] "); !text.empty() && text[0] == '[' && end != text.npos) {
      text.erase(0, end + 2);
    }
    error_ = std::move(text);
    return false;
  }

  // Callable on an rvalue, as it moves the root out. Depth failures come with no parse_error
  // event, so too_deep_ is their one trace.
  Result<Value> result() && {
    if (error_) return Error(*error_);
    if (too_deep_) {
      return Error("parse error: nesting deeper than " + std::to_string(max_depth) + " levels");
    }
    return std::move(root_);
  }

 private:
  struct Frame {
    bool is_object = false;
    std::vector<Value> items;
    std::vector<Member> members;
    std::string key;
  };

  bool open(bool is_object) {
    // Tested before pushing, so max_depth containers may be open at once and one more stops the
    // parse.
    if (frames_.size() >= max_depth) {
      too_deep_ = true;
      return false;
    }
    frames_.emplace_back();
    frames_.back().is_object = is_object;
    return true;
  }

  bool close() {
    // The frame leaves the stack before put runs, so the finished container lands in its parent,
    // or becomes the root when none is left.
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.is_object) return put(Value(std::move(frame.members)));
    return put(Value(std::move(frame.items)));
  }

  bool put(Value value) {
    if (frames_.empty()) {
      root_ = std::move(value);
    } else if (Frame& top = frames_.back(); top.is_object) {
      top.members.push_back(Member{std::move(top.key), std::move(value)});
    } else {
      top.items.push_back(std::move(value));
    }
    return true;
  }

  std::vector<Frame> frames_;
  Value root_;
  std::optional<std::string> error_;
  bool too_deep_ = false;
};

// Reads a document straight from the text with the Cursor: each string is
// decoded from the text into the document's own string, through no buffer of
// the reader's. False, for nlohmann to read the text (and to name what is
// wrong), at anything else than plain values: a number with a fraction or an
// exponent, or beyond 64 bits, or any error.
class QuickReader {
 public:
  explicit QuickReader(std::string_view text) : cursor_(text) {}

  std::optional<Value> document() {
    Value root;
    // at_end refuses trailing text such as the 2 in `1 2`.
    if (!value(root) || !cursor_.at_end()) return std::nullopt;
    return root;
  }

 private:
  bool value(Value& out) {
    switch (cursor_.peek()) {
      case '{':
        return object(out);
      case '[':
        return array(out);
      case '"': {
        RawString raw;
        if (!cursor_.string(raw)) return false;
        out = Value(Cursor::decoded(raw));
        return true;
      }
      case 't':
      case 'f': {
        bool b = false;
        if (!cursor_.boolean(b)) return false;
        out = Value(b);
        return true;
      }
      case 'n':
        out = Value();
        return cursor_.literal("null");
      default:
        return integer(out);
    }
  }

  bool object(Value& out) {
    if (!cursor_.begin_object()) return false;
    Object members;
    if (!cursor_.close_if('}')) {
      for (bool more = true; more;) {
        RawString key;
        Member member;
        if (!cursor_.key(key) || !value(member.value)) return false;
        // Decoding after the value was read works because key views the text, not cursor state. A
        // repeated key is appended again, as in DomBuilder::put.
        member.key = Cursor::decoded(key);
        members.push_back(std::move(member));
        if (!cursor_.next('}', more)) return false;
      }
    }
    out = Value(std::move(members));
    return true;
  }

  bool array(Value& out) {
    if (!cursor_.begin_array()) return false;
    Array items;
    if (!cursor_.close_if(']')) {
      for (bool more = true; more;) {
        items.emplace_back();
        if (!value(items.back()) || !cursor_.next(']', more)) return false;
      }
    }
    out = Value(std::move(items));
    return true;
  }

  // A whole number that fits 64 bits, as nlohmann reads it.
  bool integer(Value& out) {
    std::uint64_t magnitude = 0;
    if (cursor_.plain_unsigned(magnitude)) {
      out = Value(magnitude);
      return true;
    }
    // plain_unsigned has already skipped white space, so the mark lies on the minus sign if there
    // is one.
    const Cursor::Mark at = cursor_.mark();
    const std::string_view text = cursor_.text();
    // plain_unsigned would skip a blank after the sign, so the digit is required here; otherwise
    // `- 5` would pass as -5.
    if (cursor_.peek() != '-' || at.position + 1 >= text.size() || text[at.position + 1] < '0' ||
        text[at.position + 1] > '9') {
      return false;
    }
    cursor_.reset({at.position + 1, at.depth});
    constexpr std::uint64_t kMostNegative = std::uint64_t{1} << 63;
    if (!cursor_.plain_unsigned(magnitude) || magnitude > kMostNegative) return false;
    // 2^63 does not fit int64_t as a positive number, so it cannot be cast and negated like the
    // others.
    out = Value(magnitude == kMostNegative ? std::numeric_limits<std::int64_t>::min()
                                           : -static_cast<std::int64_t>(magnitude));
    return true;
  }

  Cursor cursor_;
};

}  // namespace

Result<Value> parse(std::string_view text) {
  if (!is_valid_utf8(text)) return Error("stream did not contain valid UTF-8");
  // nlohmann skips a byte-order mark silently, so it has to be refused before either reader
  // starts.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return Error("parse error at line 1, column 1: a byte-order mark is not allowed");
  }
  if (std::optional<Value> quick = QuickReader(text).document()) return std::move(*quick);
  DomBuilder builder;
  // The returned flag is not needed: the builder has recorded what went wrong.
  nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                            nlohmann::json::input_format_t::json,
                            /*strict=*/true, /*ignore_comments=*/false);
  return std::move(builder).result();
}

Result<Value> parse_bytes(std::span<const std::uint8_t> bytes) {
  return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quillet::core::json
