// Who may reach the loopback shell. Pages, the bridge and the test channel need
// the run's token; the built scripts, styles and logo (the same for every
// installation, also asked for as the favicon) do not. A request from a page of another origin, or
// one that names another host (DNS rebinding), is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::shell::loopback {

enum class Access { allowed, no_token, foreign_origin, foreign_host };

struct RequestFacts {
  std::string_view path{};
  std::optional<std::string_view> token{};
  std::optional<std::string_view> origin{};
  std::optional<std::string_view> host{};
};

// `own_origin` is "http://127.0.0.1:PORT".
Access check_access(const RequestFacts& request, std::string_view token,
                    std::string_view own_origin);

// Where a browser looks for a page's icon by itself (without the token): the
// shell answers it with the logo.
inline constexpr std::string_view kFaviconPath = "/favicon.ico";

// Whether the path is one of the public build files.
bool is_public_path(std::string_view path);

// Equal texts, in a time that does not depend on where they differ.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace quillet::shell::loopback
