// What signing in and out needs of cloud sync.
//
// Login and the restore at start-up start sync for the login they hold;
// logout runs one last pass, asks which files have still not reached the
// cloud, then stops the background loop; a change of user asks the same
// before it clears the data. The sync engine
// implements this; until it does, `NoSync` stands in and does nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bookkeeping/file_type.h"
#include "core/crypto/secret.h"
#include "core/result.h"

namespace quillet::account {

// The error of start_sync when the service refused the session while sync
// started; the login has been cleared by then.
inline constexpr std::string_view kSessionInvalidLoggedOut = "Session invalid - logged out";

class SyncControl {
 public:
  virtual ~SyncControl() = default;

  // Creates the sync manager for this login, puts it in place of any other,
  // and starts the background loop unless one runs. The error text when no
  // manager could be made, kSessionInvalidLoggedOut among them.
  virtual core::Status start_sync(const std::string& user_id,
                                  const crypto::SecretBytes& session_token,
                                  const std::string& device_fingerprint) = 0;
  // Runs one sync pass and waits for it. An error text when no pass could run
  // ("Sync not initialized"); how the pass went is the sync side's to report.
  virtual core::Status run_sync() = 0;
  // Stops the background loop and drops the sync manager, after a pass that
  // is running.
  virtual void stop_background_sync() = 0;
  // The data files whose content on this device has not reached the cloud
  // (changed since the last sync of the file, or never synced and holding
  // entries), in FileType order; the vault's pair is named Vault.
  virtual std::vector<sync::FileType> unsynced_files() = 0;
};

class NoSync final : public SyncControl {
 public:
  core::Status start_sync(const std::string&, const crypto::SecretBytes&,
                          const std::string&) override {
    return {};
  }
  core::Status run_sync() override { return {}; }
  void stop_background_sync() override {}
  std::vector<sync::FileType> unsynced_files() override { return {}; }
};

}  // namespace quillet::account
