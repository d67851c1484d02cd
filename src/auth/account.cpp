/*
 * Holds the steps the account commands share; the proxy is asked for anew with each client, so a
 * changed setting counts from the next call.
 */
#include "auth/account.h"

#include <fmt/format.h>

#include "auth/account_client.h"
#include "core/log.h"

namespace quillet::account {

// credentials_ reads from services_, so services_ must stay declared before it.
Account::Account(AccountServices services)
    : services_(std::move(services)),
      credentials_(services_.storage.data_dir(), services_.cloud.credential_salt) {}

core::Result<AccountClient> Account::client() {
  return AccountClient::create(services_.cloud,
                               services_.proxy_url ? services_.proxy_url() : std::nullopt);
}

core::Status Account::force_logout(const crypto::SecretBytes& token) {
  return auth::clear_auth_if_session(services_.login, credentials_, token);
}

void Account::start_initial_sync() {
  SyncControl& sync = services_.sync;
  // Captures the sync control and not `this`, so the task does not need the Account to be still
  // there.
  services_.executor.spawn([&sync] {
    if (auto s = sync.run_sync(); !s) {
      core::log_err(core::LogTag::auth, fmt::format("Initial sync failed: {}", s.error().text()));
    }
  });
}

}  // namespace quillet::account
