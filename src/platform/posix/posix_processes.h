// Processes on a POSIX system: posix_spawn with the search path, the
// executable read from /proc/self/exe (the file now at its path once an update
// has replaced it), and xdg-open for folders, whose output (and that of the
// file manager it starts) goes to /dev/null, not into our log. A released
// child is reaped by a small detached thread, so none is left a zombie.
#pragma once

#include "platform/processes.h"

namespace quillet::platform::posix {

// The executable's path from the link /proc/self/exe: a link that the kernel
// marks " (deleted)" names the file now at that path, when there is one.
std::filesystem::path replaced_executable(const std::filesystem::path& link);

class PosixProcesses final : public Processes {
 public:
  SysResult<std::filesystem::path> current_executable() override;
  SysStatus spawn_detached(const std::filesystem::path& program,
                           std::span<const std::string> args) override;
  SysResult<CapturedOutput> run_captured(const std::filesystem::path& program,
                                         std::span<const std::string> args) override;
  SysStatus open_folder(const std::filesystem::path& folder) override;
};

}  // namespace quillet::platform::posix
