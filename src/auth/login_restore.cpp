#include <fmt/format.h>

#include "auth/account.h"
#include "core/log.h"

namespace quillet::account {

core::Status Account::auth_init() {
  auto loaded = credentials_.load(auth::device_fingerprint(services_.identity));
  if (!loaded) return loaded.error();
  if (*loaded) services_.login.set_auth_state(std::move(**loaded));

  auto user_id = services_.login.current_user_id();
  auto token = services_.login.current_session_token();
  if (!user_id || !token) return {};
  const std::string fingerprint = auth::device_fingerprint(services_.identity);
  if (auto s = services_.sync.start_sync(*user_id, *token, fingerprint); !s) {
    core::log_err(core::LogTag::auth,
                  fmt::format("Failed to initialize sync on startup: {}", s.error().text()));
  }
  return {};
}

}  // namespace quillet::account
