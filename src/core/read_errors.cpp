/*
 * Composes the readers' error messages and can strip the quoted input out of them again. The
 * invalid type and invalid value errors name the offending value through describe_found, which
 * relies on quote and format_float for strings and fractions. without_read_text works on the
 * finished text and recognises values by the words and quote marks used here, so a change to that
 * wording must be made in both places.
 */
#include "core/read_errors.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace quillet::core::json {
namespace {

// A number the way the errors print it: shortest round-trip digits, never an
// exponent, always with a decimal point.
std::string format_float(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  // Fixed notation can be long: 1e308 takes 309 digits and 5e-324 takes 326 characters. Both fit
  // with a sign and the added ".0".
  std::array<char, 400> buffer{};
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), d, std::chars_format::fixed);
  std::string text(buffer.data(), ec == std::errc() ? end : buffer.data());
  // 5.0 is converted to "5", which would read like an integer in the message; it becomes "5.0".
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// A string in double quotes with quotes, backslashes and control characters
// escaped.
std::string quote(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string describe_found(const Value& found) {
  switch (found.kind()) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return found.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::integer:
      // The getter must match the stored alternative, as std::get throws on the other one.
      return found.is_negative() ? fmt::format("integer `{}`", found.as_i64())
                                 : fmt::format("integer `{}`", found.as_u64());
    case Kind::floating:
      return "floating point `" + format_float(found.as_double()) + "`";
    case Kind::string:
      return "string " + quote(found.as_string());
    case Kind::array:
      return "sequence";
    case Kind::object:
      return "map";
  }
  return "value";
}

Error invalid_type(const Value& found, std::string_view expected) {
  return Error(fmt::format("invalid type: {}, expected {}", describe_found(found), expected));
}

Error invalid_value(const Value& found, std::string_view expected) {
  return Error(fmt::format("invalid value: {}, expected {}", describe_found(found), expected));
}

Error missing_field(std::string_view key) {
  return Error(fmt::format("missing field `{}`", key));
}

Error duplicate_field(std::string_view key) {
  return Error(fmt::format("duplicate field `{}`", key));
}

Error invalid_length(std::size_t length, std::string_view expected) {
  return Error(fmt::format("invalid length {}, expected {}", length, expected));
}

Error unknown_variant(std::string_view found, std::span<const std::string_view> accepted) {
  // The found text goes in unescaped and may itself hold a backtick, which matters to
  // without_read_text.
  std::string text = fmt::format("unknown variant `{}`, expected ", found);
  switch (accepted.size()) {
    case 0:
      text += "there are no variants";
      break;
    case 1:
      text += fmt::format("`{}`", accepted[0]);
      break;
    case 2:
      text += fmt::format("`{}` or `{}`", accepted[0], accepted[1]);
      break;
    default:
      text += "one of ";
      for (std::size_t i = 0; i < accepted.size(); ++i) {
        if (i > 0) text += ", ";
        text += fmt::format("`{}`", accepted[i]);
      }
  }
  return Error(std::move(text));
}

Error no_untagged_match(std::string_view name) {
  return Error(fmt::format("data did not match any variant of untagged enum {}", name));
}

std::string struct_with_elements(std::string_view what, std::size_t count) {
  return fmt::format("{} with {} element{}", what, count, count == 1 ? "" : "s");
}

std::string without_read_text(std::string_view read) {
  std::string text(read);
  constexpr std::string_view kLastRead = "; last read: '";
  if (const auto at = text.find(kLastRead); at != std::string::npos) {
    // The last "'; " is taken as the token's end, since the token may contain that sequence too.
    // "syntax error; last read: 'ab'; expected x" becomes "syntax error; expected x"; without such
    // an end everything from the marker on goes.
    const auto rest = text.rfind("'; ");
    text.erase(at, rest != std::string::npos && rest >= at + kLastRead.size() ? rest + 1 - at
                                                                              : std::string::npos);
  }
  // Each kind of quoted value, with the text that ends it.
  struct Quoted {
    std::string_view opening;
    std::string_view closing;
    bool escapes;
  };
  // Every opening ends in a blank and a quote mark, which the offsets below count on. Only strings
  // have backslash escapes. A variant ends at the longer "`, expected" because a lone backtick may
  // belong to its text.
  constexpr Quoted kQuoted[] = {{"string \"", "\"", true},
                                {"integer `", "`", false},
                                {"floating point `", "`", false},
                                {"variant `", "`, expected", false}};
  for (const Quoted& q : kQuoted) {
    for (auto at = text.find(q.opening); at != std::string::npos;
         at = text.find(q.opening, at + 1)) {
      // Points at the blank before the quote mark, so that it goes with the value: string "x",
      // expected u32 becomes string, expected u32.
      const std::size_t blank = at + q.opening.size() - 2;
      std::size_t close = at + q.opening.size();
      while (close < text.size() && text.compare(close, q.closing.size(), q.closing) != 0) {
        // Skipping a backslash together with the character after it keeps an escaped quote from
        // ending the value early.
        close += q.escapes && text[close] == '\\' ? 2 : 1;
      }
      // Takes just the closing mark, leaving ", expected" after a variant in place. When no
      // closing is found, the clamp makes the erase run to the end of the text.
      const std::size_t end = std::min(close + 1, text.size());
      text.erase(blank, end - blank);
    }
  }
  return text;
}

Error without_read_text(const Error& error) {
  return Error(without_read_text(error.text()));
}

}  // namespace quillet::core::json
