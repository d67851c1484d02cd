// The Date header of an HTTP reply (the IMF-fixdate form that servers send,
// "Sun, 06 Nov 1994 08:49:37 GMT") as a UTC time, and the time written in
// that form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/rfc3339.h"

namespace quillet::http {

// None for any other form, or for a date that does not exist.
std::optional<core::UtcTime> parse_http_date(std::string_view text);
// Whole seconds; a fraction is dropped.
std::string format_http_date(core::UtcTime time);

}  // namespace quillet::http
