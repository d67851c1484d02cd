// Writing JSON text.
//
// `to_file_text` gives the form of every data file: two spaces per level, one
// member or element per line, `[]` and `{}` for empty containers, control
// characters escaped (\b \f \n \r \t, others as \u00xx), other characters
// unchanged, no final newline. `to_compact` gives the one-line form of command
// replies and events. A string that is not valid UTF-8 is an error, never an
// exception.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet::core {

// The error of a write whose text is not valid UTF-8.
inline constexpr std::string_view kInvalidUtf8WriterError =
    "JSON writer: a text is not valid UTF-8";

Result<std::string> to_file_text(const nlohmann::ordered_json& value);
Result<std::string> to_compact(const nlohmann::ordered_json& value);

}  // namespace quillet::core
