#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "auth/account.h"
#include "core/log.h"

namespace quillet::account {

core::Status Account::auth_init() {
  // Without a saved login there is no fingerprint to work out: its digest
  // would be the program's first use of the cryptography library, whose start
  // keeps megabytes of it in memory for good.
  std::error_code ec;
  if (std::filesystem::exists(credentials_.path(), ec)) {
    auto loaded = credentials_.load(auth::device_fingerprint(services_.identity));
    if (!loaded) return loaded.error();
    if (*loaded) services_.login.set_auth_state(std::move(**loaded));
  }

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
