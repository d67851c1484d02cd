/*
 * Checks event names against explicit ASCII ranges, so the locale has no influence and each byte
 * of a non-ASCII character is refused.
 */
#include "shell/app_handle.h"

namespace quillet::shell {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

}  // namespace quillet::shell
