/*
 * Path checks ask the file system anew on each call; launches ignore their arguments and start
 * nothing.
 */
#include "platform/x11/x11_programs.h"

#include <filesystem>
#include <system_error>

namespace quillet::platform::x11 {

bool X11Programs::file_exists(std::string_view path) {
  if (path.empty()) return false;
  std::error_code error;
  // With `error` passed, a failed lookup (say, an unreadable parent folder) gives false instead of
  // throwing; a dangling symlink also counts as missing.
  return std::filesystem::exists(std::filesystem::path(path), error);
}

std::uintptr_t X11Programs::shell_execute(std::string_view, std::string_view, std::string_view,
                                          std::int32_t) {
  return no_association;
}

}  // namespace quillet::platform::x11
