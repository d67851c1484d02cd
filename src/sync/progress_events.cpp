/*
 * Writes progress events as compact JSON and hands them to the shell; a progress failure ends here
 * in the log, while emit_empty_event returns its failure to the caller.
 */
#include "sync/progress_events.h"

#include "core/json_write.h"
#include "core/log.h"

namespace quillet::sync {

void emit_sync_progress(const std::shared_ptr<shell::AppHandle>& app,
                        const SyncProgressEvent& event) {
  if (!app) return;
  auto payload = core::to_compact(core::write_value(event));
  // A payload that could not be written becomes a failed Status too, so one check logs both.
  core::Status emitted =
      payload ? app->emit(kSyncProgressEvent, *payload) : core::Status(payload.error());
  if (!emitted) {
    core::log_err(core::LogTag::sync, "Failed to emit progress event: " + emitted.error().text());
  }
}

core::Status emit_empty_event(shell::AppHandle& app, std::string_view event) {
  return app.emit(event, std::nullopt);
}

}  // namespace quillet::sync
