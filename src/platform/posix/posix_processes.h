// Processes on a POSIX system: posix_spawn with the search path, the
// executable read from /proc/self/exe, and xdg-open for folders. A released
// child is reaped by a small detached thread, so none is left a zombie.
#pragma once

#include "platform/processes.h"

namespace quillet::platform::posix {

class PosixProcesses final : public Processes {
 public:
  SysResult<std::filesystem::path> current_executable() override;
  SysStatus spawn_detached(const std::filesystem::path& program,
                           std::span<const std::string> args) override;
  SysResult<CapturedOutput> run_captured(const std::filesystem::path& program,
                                         std::span<const std::string> args) override;
  SysStatus open_folder(const std::filesystem::path& folder) override;
};

// The error in the form the program's texts use, e.g.
// "No such file or directory (os error 2)".
SystemError errno_error(int code);

}  // namespace quillet::platform::posix
