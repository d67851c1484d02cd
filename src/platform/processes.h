// Starting other programs: the running program's own executable, a program
// started and let go (nobody waits for it), a program run to its end with its
// output captured, and the file manager showing a folder. Programs are started
// directly with their argument list, never through a command shell; a name
// without a folder is looked up in the search path.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/system_error.h"

namespace quillet::platform {

struct CapturedOutput {
  std::string out{};
  std::string err{};
  int exit_status = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;

  virtual SysResult<std::filesystem::path> current_executable() = 0;
  // Starts the program with these arguments, inheriting the environment and the
  // working folder, and releases it at once.
  virtual SysStatus spawn_detached(const std::filesystem::path& program,
                                   std::span<const std::string> args) = 0;
  // Runs the program with these arguments and waits for its end.
  virtual SysResult<CapturedOutput> run_captured(const std::filesystem::path& program,
                                                 std::span<const std::string> args) = 0;
  // Opens the folder in the desktop's file manager, released at once.
  virtual SysStatus open_folder(const std::filesystem::path& folder) = 0;
};

}  // namespace quillet::platform
