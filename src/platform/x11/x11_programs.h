// Files and programs on this system: whether a path names an existing file or
// folder. Opening programs and documents is not offered by this backend yet:
// every launch answers "no association".
#pragma once

#include "platform/programs.h"

namespace quillet::platform::x11 {

class X11Programs final : public Programs {
 public:
  // The value ShellExecuteW gives when no program is associated with a file.
  static constexpr std::uintptr_t no_association = 31;

  bool file_exists(std::string_view path) override;
  std::uintptr_t shell_execute(std::string_view file, std::string_view parameters,
                               std::string_view directory, std::int32_t show_command) override;
};

}  // namespace quillet::platform::x11
