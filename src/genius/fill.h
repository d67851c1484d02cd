// Fills a parsed genius template with the user's selections: one JSON value
// per input or choice segment, in segment order (text segments take none).
//
// A choice takes a JSON integer from 0 up, written without fraction or
// exponent, that numbers one of its options, and gives that option's value.
// An input takes a string as it is, or a number written in its shortest
// decimal form as a 64-bit floating-point number, without exponent and
// without a fraction when whole (42, 2.5, 0.0001). Anything else, and a
// field without a selection, gives nothing; extra selections are ignored.
// Never fails.
#pragma once

#include <span>
#include <string>

#include "core/json_value.h"
#include "storage/parsed_template.h"

namespace quillet::genius {

std::string fill_genius_template(const storage::ParsedTemplate& parsed,
                                 std::span<const core::json::Value> selections);

}  // namespace quillet::genius
