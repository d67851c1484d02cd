// What the running instance does when the program is launched again: it
// starts a fresh copy of its own executable with the arguments this instance
// was started with (they chose its shell and backends: a copy started without
// them would run in another mode), the same environment and working folder,
// and ends with exit code 0, so the fresh copy takes its place. The second
// launch's arguments and working folder are not used.
//
// While the main window's page holds unsaved edits (it says so with the
// command set_unsaved_edits), a restart would drop them: the instance then
// brings its main window forward and sends the page "second-launch" instead.
// The page asks the user, and restarts the program itself (its process
// restart) once the edits are saved or discarded; the user may also keep this
// run.
//
// Before the fresh copy starts, the saves under way finish and no new one
// starts (SaveHold), and the instance registration is let go, so the copy
// loads whole files and finds no instance in its way. When the copy cannot be
// started, the failure is logged, the registration taken back, the saves let
// go, and the main window shown: the running instance stays. A launch handed
// over while a restart is under way changes nothing.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "app/save_hold.h"
#include "app/single_instance.h"
#include "shell/app_handle.h"

namespace quillet::platform {
class Processes;
}

namespace quillet::app {

struct RestartParts {
  platform::Processes& processes;
  InstanceRegistration& registration;
  std::function<SaveHold()> hold_saves;
  // This instance's own arguments, the program's name left out.
  std::span<const std::string> args{};
  // Whether the main window's page holds unsaved edits; none: it never does.
  std::function<bool()> unsaved_edits{};
};

// The event that asks the main window's page before a restart.
inline constexpr const char* kSecondLaunchEvent = "second-launch";

// Runs on the main thread. Returns the hold of the saves once the fresh copy
// has started and the exit is requested; the caller keeps it until the process
// ends. Nothing while the page is asked.
std::optional<SaveHold> on_second_instance(shell::AppHandle& app, const SecondLaunch& launch,
                                           RestartParts& parts);

}  // namespace quillet::app
