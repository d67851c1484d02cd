/*
 * Picks the side below or above the point first, then slides the result into the work area on both
 * axes.
 */
#include "keyboard/shared/window_placement.h"

#include <algorithm>

namespace quillet::keyboard {

platform::Point place_in_work_area(const std::optional<platform::Rect>& area, platform::Point point,
                                   const std::optional<shell::PhysicalSize>& size,
                                   Placement placement) {
  // Sums run in 64 bits, so a point near the 32-bit limits cannot overflow them.
  const std::int64_t below = std::int64_t{point.y} + placement.below;
  if (!area || !size) return {point.x, static_cast<std::int32_t>(below)};
  const std::int64_t width = size->width;
  const std::int64_t height = size->height;
  std::int64_t y = below;
  if (y + height > area->bottom) {
    const std::int64_t above = std::int64_t{point.y} - placement.above - height;
    // Where neither fits, the side with more room.
    y = above >= area->top || point.y - area->top > area->bottom - point.y ? above : below;
  }
  // The low edge is applied last, so it wins when the window is larger than the area: an extent of
  // 500 in 0 to 400 gives at most -100, which is then raised to 0.
  const auto fit = [](std::int64_t start, std::int64_t extent, std::int64_t low,
                      std::int64_t high) { return std::max(low, std::min(start, high - extent)); };
  return {static_cast<std::int32_t>(fit(point.x, width, area->left, area->right)),
          static_cast<std::int32_t>(fit(y, height, area->top, area->bottom))};
}

}  // namespace quillet::keyboard
