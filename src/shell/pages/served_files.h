// What the shells serve to the windows: the built pages by request path ("/"
// is the main page), with their content types and the headers every answer
// carries, the content security policy first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::shell::pages {

struct ServedFile {
  std::string path{};
  std::string content_type{};
  std::string body{};
};

// The file for the request path (without query), or none: the caller answers
// 404.
std::optional<ServedFile> serve_file(std::string_view request_path);

// The content type by the path's extension; unknown ones are
// "application/octet-stream".
std::string_view content_type_for(std::string_view path);

// The pages' content security policy: scripts, styles, images and connections
// of the page's own origin only (inline styles allowed, inline scripts not),
// no plugins, frames or base changes. `extra_connect` adds a source to
// connect-src (the loopback bridge's WebSocket address).
std::string content_security_policy(std::string_view extra_connect = {});

// The headers of every served file: the policy, no content sniffing, no
// referrer, no caching.
std::vector<std::pair<std::string, std::string>> served_headers(
    std::string_view extra_connect = {});

}  // namespace quillet::shell::pages
