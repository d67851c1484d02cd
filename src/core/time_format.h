// A local time written with strftime-style conversions.
//
// Offered: %Y %C %y %m %d %e %j %a %A %b %h %B %w %u %U %W %V %G %g (date),
// %H %k %I %l %M %S %p %P %f %.f %.3f %.6f %.9f %3f %6f %9f %s (time), %z
// (+hhmm), %:z and %Z (+hh:mm: the local zone carries no name here), the
// combined forms %D %x %F %v %R %T %X %r %c %+, and %t %n %%. A numeric
// conversion may take a padding flag: "-" (none), "_" (blanks) or "0"
// (zeros). Names are English. Every other character is copied as it is.
//
// A format with a conversion not listed here (or a "%" at its end) cannot
// be written: the result is then none, never a partial text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"

namespace quillet::core {

std::optional<std::string> format_time(std::string_view format, const LocalTime& time);

}  // namespace quillet::core
