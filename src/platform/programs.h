// Files and programs: whether a file exists, and opening a program or document
// through the shell's default action (ShellExecuteW).
#pragma once

#include <cstdint>
#include <string_view>

namespace quillet::platform {

// Show commands of ShellExecuteW.
inline constexpr std::int32_t sw_shownormal = 1;

class Programs {
 public:
  virtual ~Programs() = default;

  virtual bool file_exists(std::string_view path) = 0;
  // ShellExecuteW with no owner window and no verb. Returns the call's value: more
  // than 32 on success, else the error code (2 file not found, 31 no association...).
  virtual std::uintptr_t shell_execute(std::string_view file, std::string_view parameters,
                                       std::string_view directory, std::int32_t show_command) = 0;
};

}  // namespace quillet::platform
