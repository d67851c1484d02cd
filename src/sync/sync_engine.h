// Cloud sync for the running program: the sync manager of the held login,
// the background loop and the operations behind the sync commands.
//
// The account starts sync for a login (start_sync), runs a last pass before a
// logout (run_sync) and stops it (stop_background_sync) through the
// account::SyncControl interface. The manager lives behind the pending-change
// recorder's manager lock (sync/pending_changes.h): a pass holds it
// exclusively from start to end, so passes never overlap and the commands
// wait for a running pass; a store save only ever tries it. Lock order: the
// manager lock, then the login state.
//
// The pending changes a status reports are those of the manager, or, while
// there is none (signed out), those kept in sync_state.json: changes made
// then have not reached the cloud either. unsynced_files tells the files whose
// local content differs from what the last sync left (by the sync cache), for
// a sign-out or a change of user that would otherwise lose them.
//
// The background loop is one thread. A stop wakes its sleep, and a
// generation number makes a loop that wakes after a stop and a new start end
// at once, so at most one loop runs. Its interval is read from
// sync_state.json every cycle; it waits at least one minute, however small
// the stored interval, and a huge one never overflows.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "auth/cloud_settings.h"
#include "auth/credential_file.h"
#include "auth/sync_control.h"
#include "bookkeeping/device_identity.h"
#include "bookkeeping/login_state.h"
#include "core/clock.h"
#include "core/executor.h"
#include "core/record.h"
#include "shell/app_handle.h"
#include "storage/storage.h"
#include "storage/vault_state.h"
#include "sync/clock_check.h"
#include "sync/sync_manager.h"

namespace quillet::sync {

struct SyncStatus {
  bool is_syncing = false;
  std::optional<std::string> last_sync;
  std::uint64_t pending_changes = 0;
  bool is_online = true;
  bool sync_enabled = true;
  std::uint64_t sync_interval_secs = 300;
  // The latest things the user is to be told of (SyncResult::notices), of
  // every pass of this run, oldest first.
  std::vector<std::string> notices;

  static auto describe() {
    using namespace core::fields;
    using S = SyncStatus;
    return record<S>("SyncStatus", field("isSyncing", &S::is_syncing),
                     optional("lastSync", &S::last_sync, core::WriteAbsent::null),
                     field("pendingChanges", &S::pending_changes), field("isOnline", &S::is_online),
                     field("syncEnabled", &S::sync_enabled),
                     field("syncIntervalSecs", &S::sync_interval_secs),
                     field("notices", &S::notices, std::vector<std::string>{}));
  }
};

// What sync needs of the rest of the program; all must outlive the engine.
struct SyncServices {
  core::Clock& clock;
  // Runs the background loop.
  core::Executor& loop_executor;
  storage::Storage& storage;
  storage::VaultState& vault;
  auth::LoginState& login;
  auth::DeviceIdentity& identity;
  // The proxy's address when the proxy settings enable one.
  std::function<std::optional<std::string>()> proxy_url;
  account::CloudSettings cloud;
  // The real length of one second of the loop's interval; tests shorten it.
  std::chrono::nanoseconds loop_second = std::chrono::seconds(1);
  // The program's clock, when `clock` is one that sync may correct by the
  // service's clock (sync/clock_check.h); without it a clock found off is
  // only reported.
  core::CorrectedClock* correction = nullptr;
};

class SyncEngine final : public account::SyncControl {
 public:
  // The shortest wait of the background loop, in interval seconds.
  static constexpr std::uint64_t kMinimumIntervalSecs = 60;

  explicit SyncEngine(SyncServices services);
  ~SyncEngine() override;
  SyncEngine(const SyncEngine&) = delete;
  SyncEngine& operator=(const SyncEngine&) = delete;

  // account::SyncControl.
  core::Status start_sync(const std::string& user_id, const crypto::SecretBytes& session_token,
                          const std::string& device_fingerprint) override;
  core::Status run_sync() override;
  void stop_background_sync() override;
  std::vector<FileType> unsynced_files() override;

  // The pass itself, as run_sync and the loop run it: "Sync not initialized"
  // without a manager, else the pass's result or error.
  core::Result<SyncResult> run_sync_pass();

  // The commands. sync_now gives the manager `app` for progress events, which
  // its later passes emit too.
  core::Result<SyncResult> sync_now(std::shared_ptr<shell::AppHandle> app);
  SyncStatus sync_get_status();
  core::Status sync_set_enabled(bool enabled);
  core::Status sync_set_interval(std::uint64_t seconds);

  // The notices kept for the status.
  static constexpr std::size_t kNoticesKept = 20;

  // How many background loops are running now.
  int running_loops() const { return running_loops_.load(); }
  const SyncFlags& flags() const { return flags_; }

 private:
  core::Result<SyncManager> create_sync_manager(const std::string& user_id,
                                                const crypto::SecretBytes& session_token,
                                                const std::string& device_fingerprint);
  // Only with the manager lock held exclusively.
  void install(std::optional<SyncManager> manager);
  void run_background_sync_loop(std::uint64_t generation);
  // Sleeps the interval in real time; false when the loop of `generation`
  // has been stopped meanwhile.
  bool sleep_interval(std::uint64_t seconds, std::uint64_t generation);
  bool loop_current(std::uint64_t generation);
  core::Status save_setting(const std::function<void(SyncState&)>& change);
  core::Result<SyncResult> pass(SyncManager& manager);
  void keep_notices(const std::vector<std::string>& notices);

  SyncServices services_;
  const std::filesystem::path data_dir_;
  PendingChangeRecorder& recorder_;
  auth::CredentialFile credentials_;
  SyncFlags flags_;
  ClockCheck clock_check_;
  std::optional<SyncManager> manager_;
  std::mutex notices_mutex_;
  std::deque<std::string> notices_;

  std::mutex loop_mutex_;
  std::condition_variable loop_wake_;
  bool loop_running_ = false;
  std::uint64_t loop_generation_ = 0;
  std::atomic<int> running_loops_{0};
};

}  // namespace quillet::sync
