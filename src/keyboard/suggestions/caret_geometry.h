// Small arithmetic of the caret locator on the numbers the accessibility
// interfaces report, which may be anything: sums that stop at the limits of a
// 32-bit coordinate instead of overflowing, doubles turned into coordinates,
// and a point as the diagnostic lines write it, "(x, y)".
#pragma once

#include <cstdint>
#include <string>

#include "platform/geometry.h"

namespace quillet::keyboard {

std::int32_t saturated_sum(std::int64_t a, std::int64_t b);

// Rounded toward zero, held at the 32-bit limits; NaN gives 0.
std::int32_t saturated_coordinate(double value);

std::string point_text(platform::Point point);

}  // namespace quillet::keyboard
