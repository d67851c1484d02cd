// HTTP statuses as log lines and error texts show them: the three-digit code,
// a blank and the standard reason phrase ("404 Not Found"), or
// "<unknown status code>" for a code without one ("599 <unknown status code>").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::http {

std::optional<std::string_view> reason_phrase(int status);
std::string status_text(int status);

inline bool is_success(int status) {
  return status >= 200 && status <= 299;
}

}  // namespace quillet::http
