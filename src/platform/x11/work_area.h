// The work area of the monitor that holds a point: the monitors as RandR
// reports them (the whole screen without RandR), the desktop's work area as
// the window manager publishes it in _NET_WORKAREA for the current desktop
// (the screen less its panels, across all monitors), and their meeting.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace quillet::platform::x11 {

class X11Connection;

// The monitor that holds the point, else the nearest, cut to the desktop's
// work area where they meet; nothing without monitors.
std::optional<Rect> work_area_at(const std::vector<Rect>& monitors,
                                 const std::optional<Rect>& desktop_area, Point point);

// The same, read from the display.
std::optional<Rect> read_work_area(X11Connection& connection, Point point);

}  // namespace quillet::platform::x11
