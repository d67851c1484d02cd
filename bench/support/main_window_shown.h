// When the program's main window comes on the screen: the window watch is
// asked every 2 ms (xdotool's own wait looks only every half second, which
// would round a start up by as much).
#pragma once

#include <chrono>
#include <optional>

#include "platform/x11/support/window_watch.h"

namespace quillet::bench {

// The moment the main window was first seen viewable, or nothing within `limit`.
std::optional<std::chrono::steady_clock::time_point> wait_for_main_window_shown(
    testing_support::WindowWatch& watch, std::chrono::steady_clock::duration limit);

}  // namespace quillet::bench
