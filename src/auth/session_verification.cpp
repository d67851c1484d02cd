/*
 * Checks the held session with the service and signs out on request. auth_verify answers true for
 * a valid session and false when there is none or it was ended, and leaves errors for cases that
 * settle nothing, such as a failed request. auth_logout puts the user's data first: it syncs,
 * refuses if changes remain, and only after that takes the login apart.
 */
#include <fmt/format.h>

#include "auth/account.h"
#include "auth/account_client.h"
#include "core/http/status_text.h"
#include "core/log.h"

namespace quillet::account {
namespace {

std::string_view unsynced_noun(sync::FileType type) {
  // There is no default case, so a compiler can warn when a new file type lacks a noun. Templates
  // leaves through the final return, which the function needs anyway.
  switch (type) {
    case sync::FileType::Snippets:
      return "snippets";
    case sync::FileType::GeniusSnippets:
      return "genius snippets";
    case sync::FileType::PowerSnippets:
      return "power snippets";
    case sync::FileType::UnprotectedPasswords:
      return "passwords";
    case sync::FileType::Vault:
    case sync::FileType::VaultConfig:
      return "the vault";
    case sync::FileType::Templates:
      break;
  }
  return "templates";
}

}  // namespace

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
    // The status is not looked at here: a readable valid=false ends the session even under status
    // 500.
    if (!reply->valid) {
      core::log_err(core::LogTag::auth, "Session invalid, forcing logout");
      if (auto s = force_logout(*token); !s) return s.error();
      return false;
    }
    const std::string now = core::to_rfc3339(services_.clock.utc_now());
    // The new time is set and saved inside one update, so the file is written from the very state
    // that was changed.
    auto saved = services_.login.update_auth_state([&](auth::AuthState& state) {
      state.last_verified = now;
      return credentials_.save(state);
    });
    // An empty result holds no outcome of a save, so only a save that ran and failed is an error.
    if (saved && !*saved) return saved->error();
    return true;
  } else if (http::is_success(sent->status)) {
    return reply.error().prefixed("Failed to parse response: ");
  }
  // Reached only when the body was no verdict and the status no success. These two statuses end
  // the session; others, such as 503, return an error and keep the login.
  if (sent->status == 401 || sent->status == 403) {
    core::log_err(core::LogTag::auth,
                  fmt::format("Auth error ({}), forcing logout", http::status_text(sent->status)));
    if (auto s = force_logout(*token); !s) return s.error();
    return false;
  }
  return core::Error(fmt::format("Server error: {}", http::status_text(sent->status)));
}

core::Status Account::auth_logout(bool force) {
  auto token = services_.login.current_session_token();
  if (!token) return {};
  // A failed pass is only logged, because the check of unsynced files below decides whether
  // signing out may go on.
  if (auto s = services_.sync.run_sync(); !s) {
    core::log_err(core::LogTag::auth,
                  fmt::format("Sync before logout failed: {}", s.error().text()));
  }
  // force skips the refusal, not the sync pass above. Unsynced snippets and vault would be named
  // as "snippets, the vault".
  if (const std::vector<sync::FileType> unsynced = services_.sync.unsynced_files();
      !unsynced.empty() && !force) {
    std::string names;
    for (sync::FileType type : unsynced) {
      if (!names.empty()) names += ", ";
      names += unsynced_noun(type);
    }
    core::log_err(core::LogTag::auth, "Sign-out held: changes have not reached the cloud");
    return core::Error(fmt::format("{}the changes to {} on this device have not reached the cloud",
                                   kNotSignedOut, names));
  }
  // Stopped only after the refusal above, so a held sign-out leaves background sync running.
  services_.sync.stop_background_sync();
  const std::string fingerprint = services_.login.current_device_fingerprint(services_.identity);
  auto http = client();
  if (!http) return http.error();
  // The service's answer changes nothing: the login ends on this device.
  (void)http->post("auth-logout", request_body(SessionRequest{*token, fingerprint}));
  return auth::clear_auth(services_.login, credentials_);
}

}  // namespace quillet::account
