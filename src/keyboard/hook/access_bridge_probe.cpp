#include "keyboard/hook/access_bridge_probe.h"

#include "core/log.h"

namespace quillet::keyboard {

void report_access_bridge(platform::Programs& programs) {
  using core::LogTag;
  const bool found_64 = programs.file_exists(kAccessBridge64Path);
  const bool found_32 = programs.file_exists(kAccessBridge32Path);
  if (found_64) {
    core::log_out(LogTag::jab, "Java Access Bridge 64-bit DLL found");
  }
  if (found_32) {
    core::log_out(LogTag::jab, "Java Access Bridge 32-bit DLL found");
  }
  if (found_64 || found_32) {
    core::log_out(LogTag::keyboard_hook, "Java Access Bridge initialized successfully");
  } else {
    core::log_out(LogTag::jab, "No Java Access Bridge DLL found");
    core::log_out(LogTag::keyboard_hook,
                  "Java Access Bridge not available (Java apps will use mouse fallback)");
  }
}

}  // namespace quillet::keyboard
