// The login held on this device, if any.
//
// `AuthState` is one login. `LoginState` is the process-wide login state,
// created once by the application and passed by reference: the held login or
// none, behind a reader-writer lock that a failing holder never leaves
// unusable. Store saves read the user id through current_user_id; the session
// token is kept in wiped memory and never printed. The lock is not re-entrant:
// the change given to update_auth_state must not call back into the state.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "bookkeeping/device_identity.h"
#include "core/crypto/secret.h"
#include "core/result.h"

namespace quillet::auth {

struct AuthState {
  std::string user_id;
  std::string email;
  crypto::SecretBytes session_token;
  std::string device_fingerprint;
  // RFC 3339 time of the last successful login or verification.
  std::string last_verified;
};

class LoginState {
 public:
  LoginState() = default;
  LoginState(const LoginState&) = delete;
  LoginState& operator=(const LoginState&) = delete;

  // Creates the state (holding no login) on first use; nothing afterwards.
  // Every operation below calls it first.
  void ensure_auth_state();

  // A copy of the held login's user id; none when nobody is signed in.
  std::optional<std::string> current_user_id();
  // A copy of the held login's session token; none when nobody is signed in.
  std::optional<crypto::SecretBytes> current_session_token();
  // The held login's device fingerprint; when nobody is signed in, this
  // device's fingerprint as computed now.
  std::string current_device_fingerprint(DeviceIdentity& identity);

  // Replaces the held login (a login or a change of user).
  void set_auth_state(AuthState state);
  // Drops the held login.
  void clear_auth_state();
  // Drops the held login only when it holds `session_token`, so that a
  // session found invalid cannot sign out a login made after it; whether it
  // dropped one.
  bool clear_auth_state_if_session(const crypto::SecretBytes& session_token);
  // Lets `change` edit the held login under the exclusive lock and returns
  // its status; none, and `change` is not called, when nobody is signed in.
  std::optional<core::Status> update_auth_state(
      const std::function<core::Status(AuthState&)>& change);

 private:
  struct Held {
    std::shared_mutex lock;
    std::optional<AuthState> login;
  };

  Held& held();

  std::once_flag created_;
  std::unique_ptr<Held> held_;
};

}  // namespace quillet::auth
