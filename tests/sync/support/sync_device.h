// Devices of one account against one fake cloud, for the sync tests: each
// with a data folder, a storage, a vault, a device identity and a sync engine
// of its own, signed in as the same user. The cloud's clock is set to the
// devices' (virtual) one. Every diagnostic line is captured;
// the fixture checks at the end that none carries a session token and that
// the cloud saw no protocol breach.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bookkeeping/support/fixed_identity.h"
#include "core/executor.h"
#include "core/log.h"
#include "shell/sim/recording_app.h"
#include "storage/support/storage_fixture.h"
#include "storage/vault_state.h"
#include "support/fake_cloud.h"
#include "sync/sync_engine.h"

namespace quillet::testing_support {

inline constexpr const char* kSyncUser = "user-1";

class SyncDevice {
 public:
  SyncDevice(FakeCloud& cloud, std::string machine, account::CloudSettings settings,
             std::chrono::nanoseconds loop_second = std::chrono::seconds(1));

  // Signs in with a fresh session of the cloud and starts sync.
  core::Status sign_in();
  core::Result<sync::SyncResult> pass() { return engine->run_sync_pass(); }
  // A pass that must run; its result.
  sync::SyncResult synced();

  // Adds or replaces a snippet through the store, as a command would.
  void put_snippet(const std::string& id, const std::string& updated_at,
                   const std::string& content = "Content");
  // Deletes it and records its tombstone, as the delete command does.
  void delete_snippet(const std::string& id);
  std::vector<std::string> snippet_ids();
  // The snippets' ids as the store lists them after a restart.
  std::vector<std::string> snippet_ids_after_restart();
  // Whether every entry file of the data folder reads as its records, the way
  // the store reads it, and none was moved aside as unreadable.
  ::testing::AssertionResult files_read() const;
  std::string fingerprint() { return auth::device_fingerprint(identity); }
  // Moves this device's clock on.
  void advance(std::chrono::nanoseconds by) { store.clock.advance(by); }
  // Sets this device's clock, e.g. to the machine's for a test beside the
  // program, which runs on it.
  void set_clock(core::UtcTime time) { store.clock.set_utc(time); }

  // Adds an entry to the open vault and saves it, as the vault's entry
  // command does.
  void add_vault_entry(const std::string& id, const std::string& updated_at);
  // The ids of the vault of this device, opened with the password; empty (and
  // a test failure) when it does not open.
  std::vector<std::string> vault_ids(const std::string& password);

  FakeCloud& cloud;
  StorageFixture store;
  FixedIdentity identity;
  core::SerialExecutor vault_watch;
  storage::VaultState vault;
  core::ThreadExecutor loops;
  std::string token;
  std::unique_ptr<sync::SyncEngine> engine;
};

// The entries of a data folder whose names start with `prefix`
// ("vault-conflict-", "snippets.json.unreadable-").
std::vector<std::filesystem::path> entries_starting_with(const std::filesystem::path& folder,
                                                         std::string_view prefix);

// The ids of the vault whose two files are in `folder`, opened with the
// password; empty (and a test failure) when it does not open.
std::vector<std::string> vault_ids_in(const std::filesystem::path& folder,
                                      const std::string& password);

class SyncTest : public ::testing::Test {
 protected:
  SyncTest();
  void TearDown() override;

  account::CloudSettings settings() const;
  // The cloud's copy of a file of the user.
  std::optional<std::string> cloud_file(const std::string& path) const {
    return cloud.file(kSyncUser, path);
  }
  // The number of requests for one storage action and path so far.
  std::size_t requests(const std::string& action, const std::string& path) const;
  bool logged(std::string_view part) const;
  // Whether the text holds a piece (12 characters or more) of a session token
  // the cloud gave out or of either device's fingerprint.
  bool carries_secret(std::string_view text) const;
  // Both devices list exactly these snippet ids (in any order), also after a
  // restart, and their files read.
  void expect_both_hold(const std::vector<std::string>& ids);

  core::LogCapture log;
  FakeCloud cloud;
  std::unique_ptr<SyncDevice> a;
  std::unique_ptr<SyncDevice> b;

 private:
  std::vector<std::string> fingerprints_;
};

}  // namespace quillet::testing_support
