// The cloud account on this device: what the account commands call.
//
// `Account` signs in (auth_login), restores the login of an earlier run
// (auth_init), verifies the held session (auth_verify), signs out
// (auth_logout) and lists or ends the account's device sessions. Each call
// blocks until the service has answered (at most the account time limit per
// request) and is meant to run on a worker thread; calls may overlap, and they
// meet in the login state. Every call that talks to the service builds its
// own HTTP client, going through the enabled proxy.
//
// The session token and the password never reach a log line or an error
// text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/account_records.h"
#include "auth/cloud_settings.h"
#include "auth/credential_file.h"
#include "auth/sync_control.h"
#include "bookkeeping/device_identity.h"
#include "bookkeeping/login_state.h"
#include "core/clock.h"
#include "core/crypto/secret.h"
#include "core/executor.h"
#include "core/result.h"
#include "storage/storage.h"
#include "storage/vault_state.h"

namespace quillet::account {

class AccountClient;

// The start of the error of a sign-out that did not happen because changes
// have not reached the cloud; the rest names them.
inline constexpr std::string_view kNotSignedOut = "Not signed out: ";

// What the account needs of the rest of the program; all must outlive it.
struct AccountServices {
  core::Clock& clock;
  // Runs the first sync pass after a login in the background.
  core::Executor& executor;
  auth::LoginState& login;
  auth::DeviceIdentity& identity;
  // The data folder is the storage's.
  storage::Storage& storage;
  storage::VaultState& vault;
  // The proxy's address when the proxy settings enable one.
  std::function<std::optional<std::string>()> proxy_url;
  SyncControl& sync;
  CloudSettings cloud;
};

class Account {
 public:
  explicit Account(AccountServices services);
  Account(const Account&) = delete;
  Account& operator=(const Account&) = delete;

  // auth.dat, under the build's credential salt; the sync side clears a
  // refused login through it (auth/credential_file.h).
  const auth::CredentialFile& credentials() const { return credentials_; }

  // Restores the login stored in auth.dat and starts sync for it. No file
  // leaves the login state as it is. A file that cannot be opened fails with
  // its error text and changes nothing. A failure to start sync is logged
  // ("[Auth] Failed to initialize sync on startup: ") and not returned.
  core::Status auth_init();

  // Signs in. A login the service refuses is a result with success false and
  // the service's message, and changes nothing. An accepted one of another
  // account than the last on this device stops the running sync (after its
  // pass) and wipes the local data first (local_data_wipe.h); then the login
  // is saved and held, sync starts and a first pass runs in the background.
  // Errors: the client's, "Network error: ", "Server error (<status>):
  // <body>", "Failed to parse response: " (also for an accepted login without
  // user id or session token), the credential file's. When sync refuses the
  // new session, the result is success false with kSessionInvalidLoggedOut.
  // `force` goes to the service as given (left out when absent).
  core::Result<LoginResult> auth_login(std::string_view email, const crypto::SecretBytes& password,
                                       std::optional<bool> force);

  // Whether the held session is still valid: false without a login, or when
  // the service says it is not (the login is then dropped on this device);
  // true refreshes its lastVerified in memory and in auth.dat. Errors: the
  // client's, "Network unavailable", "Failed to parse response: ", "Server
  // error: <status>", the credential file's.
  core::Result<bool> auth_verify();

  // Signs out: one last sync pass, the background sync stopped, the service
  // told (its answer ignored), the login and auth.dat dropped. Nothing without
  // a login. When changes on this device have still not reached the cloud
  // after the pass (offline, a file that failed), nothing else happens unless
  // `force`: the error kNotSignedOut names them, for the page to ask. Errors:
  // that one, the client's, "Failed to delete auth file: ".
  core::Status auth_logout(bool force = false);

  // The account's device sessions, this device's marked. Errors: "Not logged
  // in", the client's, "Network error: ", "Server error: <status>", "Failed to
  // parse response: ", the service's message or "Unknown error".
  core::Result<std::vector<DeviceSession>> auth_list_sessions();
  // Ends every session of the account but this device's; the same errors.
  core::Status auth_clear_other_sessions();

 private:
  core::Result<AccountClient> client();
  core::Result<SessionsResponse> call_sessions(std::string_view action);
  // Drops the login when the service refused its session `token`.
  core::Status force_logout(const crypto::SecretBytes& token);
  void start_initial_sync();

  AccountServices services_;
  auth::CredentialFile credentials_;
};

}  // namespace quillet::account
