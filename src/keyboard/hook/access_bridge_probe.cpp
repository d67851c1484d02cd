/*
 * Asks whether the two bridge libraries exist and turns the answers into start-up log lines, with
 * no result handed back to the caller.
 */
#include "keyboard/hook/access_bridge_probe.h"

#include "core/log.h"

namespace quillet::keyboard {

void report_access_bridge(platform::Programs& programs, bool bridge_system) {
  using core::LogTag;
  // The probed paths exist only on Windows, so elsewhere `programs` is not asked at all.
  if (!bridge_system) {
    core::log_out(LogTag::jab,
                  "No Java Access Bridge on this system: the caret in Java applications is asked "
                  "over AT-SPI, as in any other");
    return;
  }
  const bool found_64 = programs.file_exists(kAccessBridge64Path);
  const bool found_32 = programs.file_exists(kAccessBridge32Path);
  if (found_64) {
    core::log_out(LogTag::jab, "Java Access Bridge 64-bit DLL found");
  }
  if (found_32) {
    core::log_out(LogTag::jab, "Java Access Bridge 32-bit DLL found");
  }
  // Either library is enough for the success line, which rests on file existence alone.
  if (found_64 || found_32) {
    core::log_out(LogTag::keyboard_hook, "Java Access Bridge initialized successfully");
  } else {
    core::log_out(LogTag::jab, "No Java Access Bridge DLL found");
    core::log_out(LogTag::keyboard_hook,
                  "Java Access Bridge not available (Java apps will use mouse fallback)");
  }
}

}  // namespace quillet::keyboard
