#include <fmt/format.h>

#include "auth/account.h"
#include "auth/account_client.h"
#include "auth/last_user_id.h"
#include "auth/local_data_wipe.h"
#include "core/http/status_text.h"
#include "core/log.h"

namespace quillet::account {
namespace {

void log_auth(const std::string& line) {
  core::log_err(core::LogTag::auth, line);
}

// An accepted login must name its account and session: an empty id would
// count as another user and wipe the local data, an empty token would be
// saved as the login.
core::Status check_accepted(const LoginResponse& reply) {
  if (!reply.user_id || reply.user_id->empty()) {
    return core::Error("Failed to parse response: missing field `user_id`");
  }
  if (!reply.session_token || reply.session_token->empty()) {
    return core::Error("Failed to parse response: missing field `session_token`");
  }
  return {};
}

}  // namespace

core::Result<LoginResult> Account::auth_login(std::string_view email,
                                              const crypto::SecretBytes& password,
                                              std::optional<bool> force) {
  auto http = client();
  if (!http) return http.error();
  const std::string fingerprint = auth::device_fingerprint(services_.identity);
  LoginRequest request{std::string(email), password, fingerprint, services_.identity.device_name(),
                       force};
  auto sent = http->post("auth-login", request_body(request));
  if (!sent) return sent.error().prefixed("Network error: ");
  // A reply that echoes the request shows none of what it sent.
  const std::initializer_list<SentText> masked{{password.text(), "[password]"},
                                               {fingerprint, "[device fingerprint]"}};
  if (!http::is_success(sent->status)) {
    return core::Error(fmt::format("Server error ({}): {}", http::status_text(sent->status),
                                   reply_text(*sent, masked)));
  }
  auto reply = read_reply<LoginResponse>(*sent);
  if (!reply) return reply.error().prefixed("Failed to parse response: ");
  if (!reply->success) {
    return LoginResult{false, mask_sent(reply->message, masked), std::nullopt, std::nullopt};
  }
  if (auto s = check_accepted(*reply); !s) return s.error();

  const std::string& user_id = *reply->user_id;
  const std::filesystem::path& data_dir = services_.storage.data_dir();
  std::optional<std::string> kept;
  if (auto previous = read_last_user_id(data_dir); previous && *previous != user_id) {
    log_auth(fmt::format("User changed from {} to {}. Clearing local data...", *previous, user_id));
    // The previous account's sync ends first, after a pass that is running,
    // so that none of its passes writes into the folder being wiped or syncs
    // the new account's data with the previous account's cloud.
    services_.sync.stop_background_sync();
    const std::vector<sync::FileType> unsynced = services_.sync.unsynced_files();
    if (auto folder =
            clear_all_local_data(services_.storage, services_.vault, unsynced, services_.clock)) {
      kept = fmt::format(
          "What this device held of the previous account and had not synced was kept in {}",
          folder->string());
    }
  }
  if (auto s = save_last_user_id(data_dir, user_id); !s) {
    log_auth(fmt::format("Failed to save user ID: {}", s.error().text()));
  }

  auth::AuthState state{user_id, reply->email.value_or(""), *reply->session_token, fingerprint,
                        core::to_rfc3339(services_.clock.utc_now())};
  if (auto s = credentials_.save(state); !s) return s.error();
  services_.login.set_auth_state(std::move(state));

  if (auto s = services_.sync.start_sync(user_id, *reply->session_token, fingerprint); !s) {
    log_auth(fmt::format("Failed to initialize sync: {}", s.error().text()));
    // The service refused the session it has just opened, and the login is
    // gone again: the sign-in did not succeed.
    if (s.error().text() == kSessionInvalidLoggedOut) {
      return LoginResult{false, std::string(kSessionInvalidLoggedOut), std::nullopt, kept};
    }
  } else {
    start_initial_sync();
  }
  return LoginResult{true, mask_sent(reply->message, masked), reply->email, kept};
}

}  // namespace quillet::account
