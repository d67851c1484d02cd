// The strict JSON reader: one JSON text into a json::Value.
//
// Refuses what nlohmann's own parse lets through: a byte-order mark, invalid
// UTF-8 anywhere in the text ("stream did not contain valid UTF-8"), anything
// but white space after the root value. Repeated object keys are all kept, in
// order, for the record readers to judge. Malformed JSON gives an error that
// names the line and column. A text of plain values (no number with a
// fraction or an exponent) is read without a buffer of the reader's own
// between the text and the document, so that a page's message that carries a
// password leaves no copy of it behind (json::Value wipes its strings).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/json_value.h"
#include "core/result.h"

namespace quillet::core::json {

// Objects and arrays nested deeper than this are refused.
inline constexpr std::size_t max_depth = 128;

Result<Value> parse(std::string_view text);
Result<Value> parse_bytes(std::span<const std::uint8_t> bytes);

}  // namespace quillet::core::json
