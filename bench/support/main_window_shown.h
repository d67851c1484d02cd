// The program's start timed to its main window on the screen: the window watch
// is asked every 2 ms (xdotool's own wait looks only every half second, which
// would round a start up by as much).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/x11/support/window_watch.h"
#include "quillet_run.h"

namespace quillet::bench {

// Starts the program on `display` and answers the time from its launch until
// its main window was first seen viewable; nothing, with `error` set, when it
// did not start or its main window did not show within 90 s.
std::optional<std::chrono::steady_clock::duration> start_until_main_window_shown(
    testing_support::QuilletRun& quillet, const std::string& display,
    testing_support::WindowWatch& watch, std::string& error);

}  // namespace quillet::bench
