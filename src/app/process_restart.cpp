/*
 * Joins the two halves of a restart: a mark set from other threads that also ends the main loop,
 * and a last step that turns the ended run into an exit code, starting a new process only when the
 * mark is set and no other copy took over.
 */
#include "app/process_restart.h"

#include "core/log.h"
#include "platform/processes.h"

namespace quillet::app {

using core::LogTag;

void RestartRequest::attach(std::weak_ptr<shell::AppHandle> app) {
  const std::lock_guard lock(mutex_);
  app_ = std::move(app);
}

void RestartRequest::request() {
  requested_ = true;
  std::shared_ptr<shell::AppHandle> app;
  {
    // Held only while the pointer is taken, so `request_exit` runs without the lock.
    const std::lock_guard lock(mutex_);
    app = app_.lock();
  }
  if (app) app->request_exit(0);
}

RestartRequest& process_restart() {
  static RestartRequest request;
  return request;
}

int finish_run(const EndOfRun& end, RelaunchParts& parts) {
  if (!end.restart_requested || end.handed_over) return end.loop_code;
  if (parts.registration) parts.registration->release();
  platform::SysResult<std::filesystem::path> executable = parts.processes.current_executable();
  const platform::SysStatus started =
      executable ? parts.processes.spawn_detached(executable.value(), parts.args)
                 : platform::SysStatus(executable.error());
  if (!started) {
    core::log_err(LogTag::startup, "Failed to restart: " + started.error().message);
    return 1;
  }
  core::log_out(LogTag::startup, "Restarted as a fresh instance");
  return end.loop_code;
}

}  // namespace quillet::app
