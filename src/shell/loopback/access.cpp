/*
 * Decides whether a request to the local server may go on. check_access() tests the host, then the
 * origin, then exempts public paths and compares the token last, so a foreign host is refused even
 * a public file.
 */
#include "shell/loopback/access.h"

namespace quillet::shell::loopback {

bool is_public_path(std::string_view path) {
  return path == "/icon.png" || path == kFaviconPath ||
         (path.starts_with("/assets/") && path.find("..") == path.npos);
}

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Bits that differ stay set: 'b' against 'c' leaves 1, so the result is false.
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

Access check_access(const RequestFacts& request, std::string_view token,
                    std::string_view own_origin) {
  const std::string_view own_host = own_origin.substr(own_origin.find("//") + 2);
  // A missing Host is refused, while a missing Origin passes on to the later checks.
  if (!request.host || *request.host != own_host) return Access::foreign_host;
  if (request.origin && *request.origin != own_origin) return Access::foreign_origin;
  if (is_public_path(request.path)) return Access::allowed;
  if (!request.token || !same_secret(*request.token, token)) return Access::no_token;
  return Access::allowed;
}

}  // namespace quillet::shell::loopback
