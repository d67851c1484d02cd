#include <fmt/format.h>

#include "auth/account.h"
#include "auth/account_client.h"
#include "core/http/status_text.h"
#include "core/log.h"

namespace quillet::account {

core::Result<bool> Account::auth_verify() {
  auto token = services_.login.current_session_token();
  if (!token) return false;
  const std::string fingerprint = services_.login.current_device_fingerprint(services_.identity);
  auto http = client();
  if (!http) return http.error();
  auto sent = http->post("auth-verify", request_body(SessionRequest{*token, fingerprint}));
  if (!sent) return core::Error("Network unavailable");

  // A reply that reads as a verdict decides, whatever its status.
  if (auto reply = read_reply<VerifyResponse>(*sent)) {
    if (!reply->valid) {
      core::log_err(core::LogTag::auth, "Session invalid, forcing logout");
      if (auto s = force_logout(*token); !s) return s.error();
      return false;
    }
    const std::string now = core::to_rfc3339(services_.clock.utc_now());
    auto saved = services_.login.update_auth_state([&](auth::AuthState& state) {
      state.last_verified = now;
      return credentials_.save(state);
    });
    if (saved && !*saved) return saved->error();
    return true;
  } else if (http::is_success(sent->status)) {
    return reply.error().prefixed("Failed to parse response: ");
  }
  if (sent->status == 401 || sent->status == 403) {
    core::log_err(core::LogTag::auth,
                  fmt::format("Auth error ({}), forcing logout", http::status_text(sent->status)));
    if (auto s = force_logout(*token); !s) return s.error();
    return false;
  }
  return core::Error(fmt::format("Server error: {}", http::status_text(sent->status)));
}

core::Status Account::auth_logout() {
  auto token = services_.login.current_session_token();
  if (!token) return {};
  if (auto s = services_.sync.run_sync(); !s) {
    core::log_err(core::LogTag::auth,
                  fmt::format("Sync before logout failed: {}", s.error().text()));
  }
  services_.sync.stop_background_sync();
  const std::string fingerprint = services_.login.current_device_fingerprint(services_.identity);
  auto http = client();
  if (!http) return http.error();
  // The service's answer changes nothing: the login ends on this device.
  (void)http->post("auth-logout", request_body(SessionRequest{*token, fingerprint}));
  return auth::clear_auth(services_.login, credentials_);
}

}  // namespace quillet::account
