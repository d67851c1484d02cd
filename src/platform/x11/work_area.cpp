/*
 * Finds the usable rectangle around a point in three steps: list the monitors, read the current
 * desktop's work area from the root window's properties, then choose the nearest monitor and cut
 * it to that area. The choice itself is a plain function of its arguments, and only
 * read_work_area() and its helpers talk to the display. A missing property or an empty
 * intersection falls back to the full monitor.
 */
#include "platform/x11/work_area.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/x11/x11_connection.h"

namespace quillet::platform::x11 {
namespace {

// How far the point lies outside the rectangle (0 inside), squared.
std::int64_t distance_squared(const Rect& rect, Point point) {
  // Right and bottom edges are exclusive, hence the 1: for a rectangle from 0 to 1920, x = 1919
  // gives 0 and x = 1920 gives 1. The squares need 64 bits, as 50000 squared is already past 32.
  const std::int64_t dx = point.x < rect.left     ? rect.left - point.x
                          : point.x >= rect.right ? point.x - rect.right + 1
                                                  : 0;
  const std::int64_t dy = point.y < rect.top       ? rect.top - point.y
                          : point.y >= rect.bottom ? point.y - rect.bottom + 1
                                                   : 0;
  return dx * dx + dy * dy;
}

std::vector<Rect> monitors_of(Display* display, Window root) {
  std::vector<Rect> out;
  int event_base = 0;
  int error_base = 0;
  if (XRRQueryExtension(display, &event_base, &error_base)) {
    int count = 0;
    if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
      for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        out.push_back(Rect{m.x, m.y, m.x + m.width, m.y + m.height});
      }
      XRRFreeMonitors(monitors);
    }
  }
  // Also reached when RandR is there but lists no monitor, so the result is never empty.
  if (out.empty()) {
    const int screen = DefaultScreen(display);
    out.push_back(Rect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
  }
  return out;
}

std::optional<Rect> desktop_area_of(X11Connection& connection) {
  Display* d = connection.display();
  const std::optional<Property> areas =
      read_property(d, connection.root(), connection.atom("_NET_WORKAREA"), XA_CARDINAL);
  if (!areas || areas->items.size() < 4) return std::nullopt;
  std::size_t desktop = 0;
  // Each desktop has four items. With 8 items, desktop 1 is accepted (2 * 4 = 8), while desktop 2
  // would need 12 and desktop 0 is used instead.
  if (const std::optional<Property> current =
          read_property(d, connection.root(), connection.atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL);
      current && !current->items.empty() && (current->items[0] + 1) * 4 <= areas->items.size()) {
    desktop = current->items[0];
  }
  // Narrowing to 32 bits restores the sign of a coordinate: 0xFFFFFFFF becomes -1.
  const auto item = [&](std::size_t i) {
    return static_cast<std::int32_t>(static_cast<long>(areas->items[desktop * 4 + i]));
  };
  // The property holds x, y, width and height: 0, 32, 1920, 1048 becomes the edges 0, 32, 1920,
  // 1080.
  return Rect{item(0), item(1), item(0) + item(2), item(1) + item(3)};
}

}  // namespace

std::optional<Rect> work_area_at(const std::vector<Rect>& monitors,
                                 const std::optional<Rect>& desktop_area, Point point) {
  if (monitors.empty()) return std::nullopt;
  // On a tie, as with mirrored monitors, the first in the list wins.
  const Rect monitor =
      *std::min_element(monitors.begin(), monitors.end(), [&](const Rect& a, const Rect& b) {
        return distance_squared(a, point) < distance_squared(b, point);
      });
  if (!desktop_area) return monitor;
  const Rect meeting{
      std::max(monitor.left, desktop_area->left), std::max(monitor.top, desktop_area->top),
      std::min(monitor.right, desktop_area->right), std::min(monitor.bottom, desktop_area->bottom)};
  // Rectangles that merely touch have no area in common and count as not meeting.
  if (meeting.left >= meeting.right || meeting.top >= meeting.bottom) return monitor;
  return meeting;
}

std::optional<Rect> read_work_area(X11Connection& connection, Point point) {
  return work_area_at(monitors_of(connection.display(), connection.root()),
                      desktop_area_of(connection), point);
}

}  // namespace quillet::platform::x11
