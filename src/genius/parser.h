// The genius template parser: cuts a template into literal text, input fields
// and choice groups.
//
//   input field:  "$(input:" label ":" validation [":" regex] ")"
//   choice group: "(" key ":" value { "/" key ":" value } ")"
//
// A label holds no ":" (it may hold ")", so a field can run up to a later
// colon); a validation holds neither ":" nor ")"; a regex and the inside of a
// choice group hold no ")". A "/" starts a new option only when a key of ASCII
// letters, digits and "_" and then ":" follow it, with optional white space
// around the key; otherwise it stays in the value. Keys and values are trimmed
// of Unicode white space; an option with an empty key is dropped, and a group
// left without options is kept as text.
//
// Parsing never fails: what is no markup becomes text. Every character of
// the template lies in exactly one segment. Runs in time linear in the
// template's length.
#pragma once

#include <string_view>

#include "storage/parsed_template.h"

namespace quillet::genius {

storage::ParsedTemplate parse_genius_markup(std::string_view text);

}  // namespace quillet::genius
