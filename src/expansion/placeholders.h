// Date, time and clipboard placeholders in a snippet's content, replaced when
// a snippet is picked in the popup or expanded by the page (a snippet fired by
// its abbreviation is pasted as stored).
//
//   {{date}}           the local date as %Y-%m-%d
//   {{date:FORMAT}}    the local date and time written with FORMAT
//   {{time}}           the local time as %H:%M:%S
//   {{time:FORMAT}}    the local date and time written with FORMAT
//   {{clipboard}}      removed (the clipboard is not read)
//
// FORMAT runs from the colon to the first "}}" after it and uses the
// conversions of core/time_format.h; a FORMAT that cannot be written
// leaves its placeholder as it stands. All date placeholders are rendered
// from one reading of the clock, before the time placeholders, which use a
// second one. Every other text (also "{{cursor}}" and other braces) comes
// through unchanged. What a placeholder renders is not searched again; the
// time taken is linear in the content's length.
#pragma once

#include <string>
#include <string_view>

#include "core/clock.h"

namespace quillet::expansion {

std::string render_placeholders(std::string_view content, core::Clock& clock);

}  // namespace quillet::expansion
