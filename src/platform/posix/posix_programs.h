// Files and program launches on Linux behind the desktop's Programs interface.
//
// shell_execute starts an executable file (a path, or a bare name found in
// PATH) directly with posix_spawn, its parameters split shell-style but never
// given to a shell, in a session of its own and in the given working folder.
// Anything else that exists (a document, a folder) and any URL goes to the
// desktop's opener, xdg-open, which starts the associated program. What the
// programs started write goes to /dev/null, not into our log. Failures
// are mapped onto the ShellExecuteW codes the callers know: 2 file not found,
// 3 path not found, 5 access denied, 8 out of memory, 11 not an executable
// format, 26 file busy (sharing violation), 31 no opener (no association), 0
// no resources for another process; any other failure gives 1, with a
// "[Platform] " line naming the system's error.
#pragma once

#include <string>

#include "platform/programs.h"

namespace quillet::platform::posix {

class PosixPrograms final : public Programs {
 public:
  // `opener` is the program that opens documents, folders and URLs.
  explicit PosixPrograms(std::string opener = "xdg-open");

  bool file_exists(std::string_view path) override;
  std::uintptr_t shell_execute(std::string_view file, std::string_view parameters,
                               std::string_view directory, std::int32_t show_command) override;

 private:
  std::uintptr_t open_with_opener(const std::string& target);

  std::string opener_;
};

}  // namespace quillet::platform::posix
