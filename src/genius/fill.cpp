/*
 * Builds a genius snippet's final text by walking the template's segments once. Text is copied,
 * while an input or choice takes the selection at a running index that text does not advance.
 * Selections of an unsuitable kind add nothing, so the walk has no error path. Numbers are
 * rewritten from scientific form into plain decimals.
 */
#include "genius/fill.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <variant>

namespace quillet::genius {

namespace {

using core::json::Kind;
using core::json::Value;

// The fewest significant digits that read back as the same double, written
// out without exponent: 42, 2.5, 0.0001, 1e21 as 1000000000000000000000.
std::string shortest_fixed(double number) {
  // The shortest scientific form of a double has at most 24 characters, such as
  // -1.7976931348623157e+308, so 32 are enough.
  std::array<char, 32> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number,
                                    std::chars_format::scientific);
  std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  std::string out;
  if (text.starts_with('-')) {
    out += '-';
    text.remove_prefix(1);
  }
  // "d.ddde+XX": the digits, then the decimal exponent of the first one.
  const std::size_t e = text.find('e');
  std::string digits(text.substr(0, e));
  std::erase(digits, '.');
  std::string_view exponent_text = text.substr(e + 1);
  // std::from_chars accepts a minus sign but no plus, so "+21" would otherwise leave the exponent
  // at 0.
  if (exponent_text.starts_with('+')) exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  const long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
  const long count = static_cast<long>(digits.size());
  // 0.0001 arrives as "1e-04": the point is at -3, so three zeros go between "0." and the digit.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    // 1e21 has one digit and its point at 22, so 21 zeros follow.
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    // 2.5 has the digits "25" and its point at 1, which splits them into "2" and "5".
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

void append_input(std::string& out, const Value& selection) {
  switch (selection.kind()) {
    case Kind::string:
      out += selection.as_string();
      break;
    case Kind::integer:
    case Kind::floating:
      // Integers pass through a double too, so beyond 2^53 neighbours can merge: 9007199254740993
      // comes out as 9007199254740992.
      out += shortest_fixed(selection.as_double());
      break;
    default:
      break;
  }
}

void append_choice(std::string& out, const storage::ChoiceGroup& group, const Value& selection) {
  // The sign is tested before the value is read as unsigned. A floating 1.0 is not an index.
  if (selection.kind() != Kind::integer || selection.is_negative()) return;
  const std::uint64_t index = selection.as_u64();
  if (index < group.choices.size()) out += group.choices[index].value;
}

}  // namespace

std::string fill_genius_template(const storage::ParsedTemplate& parsed,
                                 std::span<const Value> selections) {
  std::string out;
  std::size_t next = 0;
  for (const storage::TemplateSegment& segment : parsed.segments) {
    std::visit(
        [&](const auto& part) {
          using Part = std::decay_t<decltype(part)>;
          if constexpr (std::is_same_v<Part, storage::TextSegment>) {
            out += part.content;
          } else {
            if (next < selections.size()) {
              if constexpr (std::is_same_v<Part, storage::ChoiceSegment>) {
                append_choice(out, part.group, selections[next]);
              } else {
                append_input(out, selections[next]);
              }
            }
            // Counted even when the selection is missing or gives nothing, so that later fields
            // keep their own selections.
            ++next;
          }
        },
        segment.segment);
  }
  return out;
}

}  // namespace quillet::genius
