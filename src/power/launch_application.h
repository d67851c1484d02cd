// The launch step of a power snippet: start a program, or open a document with
// the program associated with it, through the desktop's shell, then wait (up
// to about 10 seconds, on the given clock) until some other window has taken
// the foreground. Called on the runner's thread; blocks it for the wait.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/result.h"
#include "platform/desktop.h"

namespace quillet::power {

// Blanks around `path` are removed; `args` is passed unchanged. Errors:
// "Application path is empty", or "Failed to launch '{path}': {reason} (code
// {code})" when the shell refuses the launch. A program that never takes the
// foreground is no error.
core::Status launch_application(platform::Desktop& desktop, core::Clock& clock,
                                std::string_view path, std::string_view args);

// The reason text for a failed launch's code (32 or less).
std::string_view launch_failure_reason(std::uintptr_t code);

// The folder a launched program starts in: `path` without its last component,
// or empty for a bare name or a root.
std::string launch_working_folder(std::string_view path);

}  // namespace quillet::power
