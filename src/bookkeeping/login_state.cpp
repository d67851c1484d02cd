/*
 * Guards one optional login with a reader-writer lock: readers copy values out under the shared
 * lock, and changes take the exclusive one. The operations go through held(), which creates the
 * guarded block on first use.
 */
#include "bookkeeping/login_state.h"

namespace quillet::auth {

void LoginState::ensure_auth_state() {
  // Concurrent first callers wait here until one has created the block, so held_ is not null
  // afterwards.
  std::call_once(created_, [this] { held_ = std::make_unique<Held>(); });
}

LoginState::Held& LoginState::held() {
  ensure_auth_state();
  return *held_;
}

std::optional<std::string> LoginState::current_user_id() {
  Held& h = held();
  std::shared_lock lock(h.lock);
  if (!h.login) return std::nullopt;
  return h.login->user_id;
}

std::optional<crypto::SecretBytes> LoginState::current_session_token() {
  Held& h = held();
  std::shared_lock lock(h.lock);
  if (!h.login) return std::nullopt;
  return h.login->session_token;
}

std::string LoginState::current_device_fingerprint(DeviceIdentity& identity) {
  Held& h = held();
  std::shared_lock lock(h.lock);
  if (!h.login) return device_fingerprint(identity);
  return h.login->device_fingerprint;
}

void LoginState::set_auth_state(AuthState state) {
  Held& h = held();
  std::unique_lock lock(h.lock);
  h.login = std::move(state);
}

void LoginState::clear_auth_state() {
  Held& h = held();
  std::unique_lock lock(h.lock);
  h.login.reset();
}

bool LoginState::clear_auth_state_if_session(const crypto::SecretBytes& session_token) {
  Held& h = held();
  std::unique_lock lock(h.lock);
  // Comparison and reset share one exclusive lock, so no new login can slip in between them.
  if (!h.login || !(h.login->session_token == session_token)) return false;
  h.login.reset();
  return true;
}

std::optional<core::Status> LoginState::update_auth_state(
    const std::function<core::Status(AuthState&)>& change) {
  Held& h = held();
  std::unique_lock lock(h.lock);
  if (!h.login) return std::nullopt;
  // An error status undoes nothing: edits made before it stay in the login.
  return change(*h.login);
}

}  // namespace quillet::auth
