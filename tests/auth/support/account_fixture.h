// An Account on the storage fixture's data folder, talking to a fake cloud,
// with a serial executor, a fixed device identity and a sync stand-in that
// records what it is asked. Two users are known to the cloud.
//
// Every diagnostic line is captured; at the end of each test the fixture
// checks that no captured line and no error text handed to note() carries a
// password or a session token, and that the cloud saw no protocol breach.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "auth/account.h"
#include "bookkeeping/support/fixed_identity.h"
#include "core/log.h"
#include "storage/storage.h"
#include "storage/support/storage_fixture.h"
#include "storage/vault_state.h"
#include "support/fake_cloud.h"

namespace quillet::testing_support {

// Records the calls of the account into sync: "start <user> <fingerprint>",
// "run", "stop"; the session token given to start is kept apart.
class RecordingSync final : public account::SyncControl {
 public:
  core::Status start_sync(const std::string& user_id, const crypto::SecretBytes& session_token,
                          const std::string& device_fingerprint) override;
  core::Status run_sync() override;
  void stop_background_sync() override;
  std::vector<sync::FileType> unsynced_files() override { return unsynced; }

  std::vector<std::string> events() const;
  std::optional<crypto::SecretBytes> started_token() const;

  // What start_sync and run_sync answer; done when none.
  std::optional<std::string> start_error;
  std::optional<std::string> run_error;
  // What unsynced_files answers.
  std::vector<sync::FileType> unsynced;
  // Runs inside start_sync before it answers (e.g. to clear the login as the
  // sync side does for a refused session).
  std::function<void()> on_start;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::optional<crypto::SecretBytes> token_;
};

// One row of a table of service faults: the fault and the error text it
// gives, or the start of that text.
struct FaultCase {
  FakeCloud::Fault fault;
  std::string text;
  bool prefix_only = false;
};

class AccountTest : public ::testing::Test {
 protected:
  static constexpr const char* kAnnEmail = "ann@example.com";
  static constexpr const char* kAnnPassword = "correct horse battery staple";
  static constexpr const char* kBobEmail = "bob@example.com";
  static constexpr const char* kBobPassword = "hunter2-but-longer";
  static constexpr const char* kSalt = "account-test-salt-24char";

  AccountTest();
  void TearDown() override;

  account::CloudSettings settings() const;
  // Builds the account again, after a change of the settings.
  void rebuild(account::CloudSettings settings);
  // Builds the account again with this time limit for its requests.
  void set_account_timeout(std::chrono::milliseconds limit);

  // The result's error text, if any, is checked for secrets at the end.
  template <class T>
  T note(T result) {
    if (!result) texts_.push_back(result.error().text());
    return result;
  }
  // Injects the case's fault into `function`; the account's time limit is
  // short only where the reply is meant to come too late.
  void inject_case(const std::string& function, const FaultCase& c);
  static void expect_text(const std::string& text, const FaultCase& c);

  core::Result<account::LoginResult> sign_in(const char* email, const char* password,
                                             std::optional<bool> force = std::nullopt);
  // Signs Ann in and runs the initial sync; asserts that it worked.
  void sign_in_ann();

  std::filesystem::path file(std::string_view name) const { return store.file(name); }
  std::optional<std::string> read(std::string_view name) const { return store.read(name); }
  // Creates the file's folders first.
  void write(std::string_view name, std::string_view text) const;
  bool exists(std::string_view name) const { return std::filesystem::exists(file(name)); }
  // The login stored in auth.dat, opened with this device's key.
  std::optional<auth::AuthState> stored_login();
  std::vector<std::string> err_lines() const { return log.err_lines(); }
  bool logged(std::string_view line) const;

  core::LogCapture log;
  StorageFixture store;
  const std::filesystem::path& data_dir;
  core::VirtualClock& clock;
  auth::LoginState& login;
  storage::Storage& storage;
  core::SerialExecutor executor;
  FixedIdentity identity;
  storage::VaultState vault;
  FakeCloud cloud;
  RecordingSync sync;
  std::optional<std::string> proxy;
  std::unique_ptr<account::Account> account;

 private:
  std::vector<std::string> texts_;
};

}  // namespace quillet::testing_support
