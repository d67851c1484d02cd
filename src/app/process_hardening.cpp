#include "app/process_hardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>

#include "core/files.h"
#include "core/log.h"

namespace quillet::app {

// The soft limit only: a program it starts may raise it for itself again.
void harden_process() {
  rlimit core_limit{};
  if (::getrlimit(RLIMIT_CORE, &core_limit) == 0) core_limit.rlim_cur = 0;
  if (::setrlimit(RLIMIT_CORE, &core_limit) != 0) {
    core::log_err(core::LogTag::startup,
                  "Could not turn core dumps off: " + core::os_error(errno).text());
  }
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
    core::log_err(core::LogTag::startup,
                  "Could not mark the process not dumpable: " + core::os_error(errno).text());
  }
}

}  // namespace quillet::app
