// SIGINT, SIGTERM and SIGHUP end the program cleanly. The signals are blocked
// in the calling thread (and so in every thread it starts later) and taken by a
// thread of their own with sigwait; the work is then done on the main loop: the
// shutdown steps run and the loop is asked to end with code 0. Block the
// signals before any other thread starts.
#pragma once

#include <memory>

#include "app/shutdown_steps.h"
#include "shell/app_handle.h"

namespace quillet::app {

// Blocks the signals in the calling thread and the threads it starts later.
void block_end_signals();
// Starts the thread that takes them; it lives until the process ends.
void watch_end_signals(std::shared_ptr<shell::AppHandle> app, ShutdownSteps& steps);

}  // namespace quillet::app
