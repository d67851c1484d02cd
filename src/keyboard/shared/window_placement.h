// Where the program's small windows (the suggestion popup, the context menu)
// go beside a point so that they stay inside the work area of the monitor
// that holds the point: the top-left corner `below` pixels below the point,
// or, when there is no room below, the bottom `above` pixels above it; moved
// left (or right) as far as it must to fit. A window larger than the area
// keeps the area's top-left corner. Without a work area, or without the
// window's size, the place is the one below the point.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/geometry.h"
#include "shell/geometry.h"

namespace quillet::keyboard {

struct Placement {
  std::int32_t below = 0;
  std::int32_t above = 0;
};

platform::Point place_in_work_area(const std::optional<platform::Rect>& area, platform::Point point,
                                   const std::optional<shell::PhysicalSize>& size,
                                   Placement placement);

}  // namespace quillet::keyboard
