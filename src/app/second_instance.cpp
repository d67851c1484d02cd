/*
 * Chooses between ignoring a launch handed over, asking the page first, and replacing this
 * process. The registration doubles as the restart marker: it is released just before the spawn
 * and claimed again only when the spawn fails, so while it is not held another launch returns at
 * once. Saves are held before the release, so the copy does not read files that are still being
 * written.
 */
#include "app/second_instance.h"

#include <string>

#include "app/tray.h"
#include "core/log.h"
#include "platform/processes.h"

namespace quillet::app {
namespace {

using core::LogTag;

platform::SysStatus spawn_fresh_copy(platform::Processes& processes,
                                     std::span<const std::string> args) {
  platform::SysResult<std::filesystem::path> executable = processes.current_executable();
  if (!executable) return executable.error();
  return processes.spawn_detached(executable.value(), args);
}

}  // namespace

std::optional<SaveHold> on_second_instance(shell::AppHandle& app, const SecondLaunch& /*launch*/,
                                           RestartParts& parts) {
  // A restart under way (the registration already let go) takes no second one.
  if (!parts.registration.held()) return std::nullopt;
  if (parts.unsaved_edits && parts.unsaved_edits()) {
    core::log_out(LogTag::single_instance,
                  "New instance detected: the main window holds unsaved changes, asking there "
                  "before restarting");
    show_main_window(app);
    if (core::Status asked = app.emit_to("main", kSecondLaunchEvent, "{}"); !asked) {
      core::log_err(LogTag::single_instance,
                    "Failed to ask the main window: " + asked.error().text());
    }
    return std::nullopt;
  }
  core::log_out(LogTag::single_instance,
                "New instance detected, restarting with fresh instance...");
  // A local hold: the success path hands it to the caller, while the failure return destroys it
  // and lets the saves go on.
  SaveHold saves = parts.hold_saves();
  parts.registration.release();

  const platform::SysStatus spawned = spawn_fresh_copy(parts.processes, parts.args);
  if (spawned) {
    core::log_out(LogTag::single_instance, "Spawned new instance successfully");
    app.request_exit(0);
    return saves;
  }

  core::log_err(LogTag::single_instance,
                "Failed to spawn new instance: " + spawned.error().message);
  // The lock was free since the release, so another launch may have taken it: the claim has three
  // outcomes, and only ours leaves this instance registered.
  core::Result<InstanceRegistration::Claim> claimed = parts.registration.claim();
  if (!claimed) {
    core::log_err(LogTag::single_instance,
                  "Failed to register this instance again: " + claimed.error().text());
  } else if (*claimed == InstanceRegistration::Claim::held_elsewhere) {
    core::log_err(
        LogTag::single_instance,
        "Failed to register this instance again: another instance holds the registration");
  }
  show_main_window(app);
  return std::nullopt;
}

}  // namespace quillet::app
