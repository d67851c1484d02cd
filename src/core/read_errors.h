// The texts of the record readers' errors, in one place.
//
//   invalid type: string "x", expected struct Snippet
//   invalid value: integer `-1`, expected u32
//   missing field `useCount`          duplicate field `id`
//   invalid length 2, expected struct Snippet with 11 elements
//   unknown variant `Click`, expected one of `navigate`, `wait_for`, ...
//   data did not match any variant of untagged enum JsonSnippetValue
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/json_value.h"
#include "core/result.h"

namespace quillet::core::json {

// What a value is, as the errors name it: null, boolean `true`, integer `5`,
// floating point `1.5`, string "x", sequence, map.
std::string describe_found(const Value& found);

Error invalid_type(const Value& found, std::string_view expected);
Error invalid_value(const Value& found, std::string_view expected);
Error missing_field(std::string_view key);
Error duplicate_field(std::string_view key);
Error invalid_length(std::size_t length, std::string_view expected);
Error unknown_variant(std::string_view found, std::span<const std::string_view> accepted);
Error no_untagged_match(std::string_view name);

// "struct X with N elements" (the singular for one).
std::string struct_with_elements(std::string_view what, std::size_t count);

// A reader's error text (the parser's or a record reader's) without any of the
// text it read, for errors about a reply or a file that may carry secrets:
// the values it quotes (string "...", integer `...`, floating point `...`,
// unknown variant `...`) lose the quoted part, and the parser's "last read"
// token is left out; what went wrong and where stays.
std::string without_read_text(std::string_view text);
Error without_read_text(const Error& error);

}  // namespace quillet::core::json
