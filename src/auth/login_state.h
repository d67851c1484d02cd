// The login held on this device, if any.
//
// `AuthState` is one login. `LoginState` is the process-wide login state,
// created once by the application and passed by reference: the held login or
// none, behind a reader-writer lock that a failing holder never leaves
// unusable. Store saves read the user id through current_user_id; the session
// token is kept in wiped memory and never printed.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "core/crypto/secret.h"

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

  // Replaces the held login (a login or a change of user).
  void set_auth_state(AuthState state);
  // Drops the held login.
  void clear_auth_state();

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
