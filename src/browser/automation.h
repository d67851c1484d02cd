// A browser automation run, the browser step of a power snippet: find the
// browser, start it for remote debugging, open one page on the start URL, run
// the actions in order until one fails, ask the browser to close when the
// configuration says so, and end the browser process in every case. Runs are
// serialised: one browser at a time uses the profile folder.
//
// The run blocks its caller until it ends; every failure is in the result
// (its `error`, with `success` false), never thrown.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/automation_result.h"
#include "core/clock.h"
#include "storage/browser_config.h"

namespace quillet::browser {

// Where and how runs happen. `for_user` gives the program's own; tests make
// their own (their browser flags, a fresh profile folder, short time limits).
struct AutomationEnvironment {
  // The executables tried in order when a step names none.
  std::vector<std::string> candidates;
  // The browser's profile folder, made private to the user before each run.
  std::filesystem::path profile_dir;
  // The data folder; screenshots without a path go to its "screenshots".
  std::filesystem::path data_dir;
  // Flags added after the standard ones (tests: the flags a browser needs to
  // run as root in a container).
  std::vector<std::string> extra_flags{};
  std::chrono::milliseconds launch_timeout{20'000};
  std::chrono::milliseconds request_timeout{30'000};

  static AutomationEnvironment for_user();
};

// One run, as described above. `clock` gives the UTC time of screenshot names.
AutomationResult run_automation(storage::BrowserConfig config,
                                const AutomationEnvironment& environment, core::Clock& clock);

// The same, for the power snippet runner: also an unexpected failure inside
// the run comes back as a failed result ("Thread panicked").
AutomationResult run_browser_automation(storage::BrowserConfig config,
                                        const AutomationEnvironment& environment,
                                        core::Clock& clock);

}  // namespace quillet::browser
