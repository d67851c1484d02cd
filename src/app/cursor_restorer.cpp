/*
 * Builds the command that starts this program again as the restorer, and does that process's work.
 * The mark is removed only after a successful restore, so a failure leaves it for a later start to
 * find.
 */
#include "app/cursor_restorer.h"

#include <filesystem>
#include <system_error>

#include "app/engine_host.h"
#include "core/log.h"
#include "platform/x11/x11_cursors.h"
#include "storage/data_dir.h"

namespace quillet::app {

std::vector<std::string> cursor_restorer_command() {
  std::error_code error;
  // The link names the running executable whatever the working folder or the name it was started
  // by.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return {self.string(), kRestoreCursorsFlag};
}

int restore_cursors_of_ended_run() {
  auto cursors = platform::x11::X11Cursors::open("");
  if (!cursors || !cursors.value()->restore_all()) {
    core::log_err(core::LogTag::power_user, "Failed to restore the system cursors");
    return 1;
  }
  std::error_code error;
  // A failed removal is ignored: the cursors are already back, so the run still counts as a
  // success.
  std::filesystem::remove(cursor_mark(storage::data_dir()), error);
  core::log_out(core::LogTag::power_user, "Restored the system cursors of an ended run");
  return 0;
}

}  // namespace quillet::app
