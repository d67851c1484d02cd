// The records of the account service's functions, and the replies the
// account commands give the pages.
//
// Requests are written as compact JSON with their keys in the order below;
// replies are read strictly (unknown keys skipped; a missing required key, a
// repeated key or a wrong type refused, with the record's name in the text).
// Passwords and session tokens stay in wiped memory.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/crypto/secret.h"
#include "core/crypto/secret_codec.h"
#include "core/json_write.h"
#include "core/record.h"

namespace quillet::account {

// auth-login.
struct LoginRequest {
  std::string email;
  crypto::SecretBytes password;
  std::string device_fingerprint;
  std::string device_name;
  // Present when the caller gave it, true or false.
  std::optional<bool> force;

  static auto describe() {
    using namespace core::fields;
    return record<LoginRequest>("LoginRequest", field("email", &LoginRequest::email),
                                field("password", &LoginRequest::password),
                                field("device_fingerprint", &LoginRequest::device_fingerprint),
                                field("device_name", &LoginRequest::device_name),
                                optional("force", &LoginRequest::force));
  }
};

struct LoginResponse {
  bool success = false;
  std::string message;
  std::optional<std::string> user_id;
  std::optional<std::string> email;
  std::optional<crypto::SecretBytes> session_token;

  static auto describe() {
    using namespace core::fields;
    return record<LoginResponse>("LoginResponse", field("success", &LoginResponse::success),
                                 field("message", &LoginResponse::message),
                                 optional("user_id", &LoginResponse::user_id),
                                 optional("email", &LoginResponse::email),
                                 optional("session_token", &LoginResponse::session_token));
  }
};

// auth-verify and auth-logout.
struct SessionRequest {
  crypto::SecretBytes session_token;
  std::string device_fingerprint;

  static auto describe() {
    using namespace core::fields;
    return record<SessionRequest>("SessionRequest",
                                  field("session_token", &SessionRequest::session_token),
                                  field("device_fingerprint", &SessionRequest::device_fingerprint));
  }
};

struct VerifyResponse {
  bool valid = false;
  std::optional<std::string> message;

  static auto describe() {
    using namespace core::fields;
    return record<VerifyResponse>("VerifyResponse", field("valid", &VerifyResponse::valid),
                                  optional("message", &VerifyResponse::message));
  }
};

// auth-sessions.
struct SessionsRequest {
  crypto::SecretBytes session_token;
  std::string device_fingerprint;
  // "list" or "clear_others".
  std::string action;

  static auto describe() {
    using namespace core::fields;
    return record<SessionsRequest>(
        "SessionsRequest", field("session_token", &SessionsRequest::session_token),
        field("device_fingerprint", &SessionsRequest::device_fingerprint),
        field("action", &SessionsRequest::action));
  }
};

// One device session of the account; also the form the pages get, with
// device_name null when the service gave none.
struct DeviceSession {
  std::string id;
  std::string device_fingerprint;
  std::optional<std::string> device_name;
  std::string last_verified;
  std::string created_at;
  bool is_current = false;

  static auto describe() {
    using namespace core::fields;
    return record<DeviceSession>(
        "DeviceSession", field("id", &DeviceSession::id),
        field("device_fingerprint", &DeviceSession::device_fingerprint),
        optional("device_name", &DeviceSession::device_name, core::WriteAbsent::null),
        field("last_verified", &DeviceSession::last_verified),
        field("created_at", &DeviceSession::created_at),
        field("is_current", &DeviceSession::is_current));
  }
  friend bool operator==(const DeviceSession&, const DeviceSession&) = default;
};

struct SessionsResponse {
  bool success = false;
  std::optional<std::string> message;
  std::optional<std::vector<DeviceSession>> sessions;

  static auto describe() {
    using namespace core::fields;
    return record<SessionsResponse>("SessionsResponse",
                                    field("success", &SessionsResponse::success),
                                    optional("message", &SessionsResponse::message),
                                    optional("sessions", &SessionsResponse::sessions));
  }
};

// The reply of a login to the pages.
struct LoginResult {
  bool success = false;
  std::string message;
  // The account's e-mail address after a successful login, when the service
  // gave one.
  std::optional<std::string> user_email;
  // What the user is to be told besides: where the data of the previous
  // account that its cloud does not hold was kept.
  std::optional<std::string> notice;

  static auto describe() {
    using namespace core::fields;
    return record<LoginResult>(
        "LoginResult", field("success", &LoginResult::success),
        field("message", &LoginResult::message),
        optional("userEmail", &LoginResult::user_email, core::WriteAbsent::null),
        optional("notice", &LoginResult::notice));
  }
  friend bool operator==(const LoginResult&, const LoginResult&) = default;
};

// The compact JSON text of a request record, in wiped memory.
crypto::SecretBytes compact_body(const nlohmann::ordered_json& json);

template <class R>
crypto::SecretBytes request_body(const R& request) {
  return compact_body(core::write_record(request));
}

}  // namespace quillet::account
