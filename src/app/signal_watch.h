// SIGINT, SIGTERM and SIGHUP end the program cleanly. The signals are blocked
// in the calling thread (and so in every thread it starts later) and taken by a
// thread of their own with sigwait; the work is then done on the main loop: the
// shutdown steps run and the loop is asked to end with code 0. Block the
// signals before any other thread starts. A thread that unblocks them again
// (WebKit starts such threads) hands a signal it is given on to that thread.
// A signal taken before the main loop exists ends it as soon as it is given.
//
// A fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) leaves no room for
// the shutdown steps: its handler does only async-signal-safe work. While the
// watched flag is set, it starts a restorer (a command prepared beforehand)
// in a process of its own with _Fork and execve, which puts right what this
// process no longer can; then the signal goes on to the handler that was in
// place before (by default the process ends with a core dump).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/shutdown_steps.h"
#include "shell/app_handle.h"

namespace quillet::app {

// Blocks the signals in the calling thread and the threads it starts later,
// and starts the thread that takes them, with the handler that forwards them
// to it from threads that do not block them; it lives until the process ends.
// Once, before any other thread starts.
void block_end_signals();
// Gives the watcher the loop to end and the steps to run before.
void watch_end_signals(std::shared_ptr<shell::AppHandle> app, ShutdownSteps& steps);
// Installs the fatal-signal handler; `flag` must live until the process ends.
// `restorer` is the program (an absolute path) and its arguments. Once only.
void watch_fatal_signals(const std::atomic<bool>& flag, std::vector<std::string> restorer);

}  // namespace quillet::app
