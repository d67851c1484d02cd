/*
 * Owns the sync manager of the current login and runs passes over it, on a timer or on request. A
 * login builds a manager from the saved state and a connectivity check, then installs it under the
 * manager lock, and each pass, command and setting change goes through that lock. The loop has its
 * own mutex, which guards the running flag and the generation. Where both are held, the manager
 * lock is taken first. While no manager is installed, status and settings work on the files in the
 * data directory instead.
 */
#include "sync/sync_engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <shared_mutex>

#include "core/heap_trim.h"
#include "core/log.h"
#include "sync/sync_pass.h"
#include "sync/unsynced_files.h"

namespace quillet::sync {
namespace {

void log_sync(const std::string& line) {
  core::log_err(core::LogTag::sync, line);
}

// ["a", "b"] with the texts escaped as JSON strings.
std::string quoted_list(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (const std::string& text : texts) {
    if (out.size() > 1) out += ", ";
    out += "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += "\"";
  }
  return out + "]";
}

}  // namespace

// Members are initialised in the order of their declaration: the data directory, the recorder and
// the clock check are all taken from services_, and the credentials need data_dir_, so neither may
// be declared after its users.
SyncEngine::SyncEngine(SyncServices services)
    : services_(std::move(services)),
      data_dir_(services_.storage.data_dir()),
      recorder_(services_.storage.services().pending),
      credentials_(data_dir_, services_.cloud.credential_salt),
      clock_check_(services_.correction, services_.clock) {}

// Stops the loop and waits for it to end, since it uses this object's members. The loop mutex is
// let go before the manager lock is taken, because start_sync takes the two in the opposite order
// and holding both here could deadlock.
SyncEngine::~SyncEngine() {
  std::unique_lock lock(loop_mutex_);
  loop_running_ = false;
  ++loop_generation_;
  loop_wake_.notify_all();
  loop_wake_.wait(lock, [this] { return running_loops_.load() == 0; });
  lock.unlock();
  std::unique_lock manager_lock(recorder_.manager_lock());
  install(std::nullopt);
}

// The recorder holds a bare pointer to the queue inside manager_, so the pointer is cleared before
// the manager is replaced or destroyed, and set again only once the new manager is in its final
// place.
void SyncEngine::install(std::optional<SyncManager> manager) {
  recorder_.set_manager_queue(nullptr);
  manager_ = std::move(manager);
  if (manager_) recorder_.set_manager_queue(&manager_->pending);
}

// Builds a manager but does not install it. Being offline is no failure: the manager is returned
// and its later passes check again. An invalid session clears the login and gives an error
// instead.
core::Result<SyncManager> SyncEngine::create_sync_manager(const std::string& user_id,
                                                          const crypto::SecretBytes& session_token,
                                                          const std::string& device_fingerprint) {
  auto api = SyncApiClient::create(services_.cloud, user_id, session_token,
                                   services_.proxy_url ? services_.proxy_url() : std::nullopt);
  if (!api) return api.error();
  SyncState state = load_sync_state(data_dir_);
  PendingChangeQueue pending = load_pending_queue(data_dir_);
  SyncCache cache = load_sync_cache(data_dir_);
  const ConnectivityStatus status = api->check_connectivity();
  flags_.is_online.store(status == ConnectivityStatus::Online);
  // The connectivity reply also carries the service's time. A notice about the clock is kept even
  // if the session then turns out invalid.
  if (const auto& service_time = api->last_service_time()) {
    if (auto notice = clock_check_.observe(*service_time)) {
      log_sync(*notice);
      keep_notices({*notice});
    }
  }
  if (status == ConnectivityStatus::SessionInvalid) {
    log_sync("Session invalid during init, triggering logout");
    if (core::Status s = auth::clear_auth_if_session(services_.login, credentials_, session_token);
        !s) {
      log_sync(fmt::format("Failed to logout: {}", s.error().text()));
    }
    return core::Error(std::string(account::kSessionInvalidLoggedOut));
  }
  // A new manager has no app handle, so its passes emit no progress events until sync_now sets
  // one.
  return SyncManager{nullptr,          std::move(*api),    device_fingerprint,
                     std::move(state), std::move(pending), std::move(cache)};
}

core::Status SyncEngine::start_sync(const std::string& user_id,
                                    const crypto::SecretBytes& session_token,
                                    const std::string& device_fingerprint) {
  // Built before the manager lock is taken, so that the network check does not hold up the
  // commands waiting for that lock.
  auto manager = create_sync_manager(user_id, session_token, device_fingerprint);
  if (!manager) return manager.error();
  std::unique_lock manager_lock(recorder_.manager_lock());
  install(std::move(*manager));
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(loop_mutex_);
    // A loop that is already running is kept: it looks up manager_ in every cycle and so finds the
    // new manager by itself.
    if (loop_running_) return {};
    loop_running_ = true;
    // A stopped loop may not have ended yet. If it has generation 1, the stop made it 2 and this
    // start makes it 3, so the old loop sees a mismatch and ends although loop_running_ is true
    // again.
    generation = ++loop_generation_;
    // Counted before the spawn, so that the destructor also waits for a loop that is queued but
    // has not begun.
    ++running_loops_;
  }
  log_sync("Starting background sync loop");
  services_.loop_executor.spawn([this, generation] { run_background_sync_loop(generation); });
  return {};
}

// Wakes the loop but does not wait for its end. Taking the manager lock does wait for a running
// pass, and the loop mutex is released first to keep the lock order.
void SyncEngine::stop_background_sync() {
  {
    std::lock_guard lock(loop_mutex_);
    loop_running_ = false;
    ++loop_generation_;
    loop_wake_.notify_all();
  }
  log_sync("Stopping background sync loop");
  std::unique_lock manager_lock(recorder_.manager_lock());
  install(std::nullopt);
}

bool SyncEngine::loop_current(std::uint64_t generation) {
  std::lock_guard lock(loop_mutex_);
  return loop_running_ && loop_generation_ == generation;
}

bool SyncEngine::sleep_interval(std::uint64_t seconds, std::uint64_t generation) {
  // At most 50 years, so that adding the wait to the clock cannot overflow.
  constexpr std::int64_t kLongest = std::int64_t{50} * 365 * 24 * 3600 * 1'000'000'000;
  const std::uint64_t secs = std::max(seconds, kMinimumIntervalSecs);
  // At least one nanosecond, so the division below never divides by zero.
  const std::int64_t unit = std::max<std::int64_t>(services_.loop_second.count(), 1);
  // The limit is compared by division, as the product itself could overflow. With one-second
  // units, a stored 5 is raised to 60 and waits 60,000,000,000 ns, while anything above
  // 1,576,800,000 seconds waits the 50 years.
  const std::int64_t wait = secs > static_cast<std::uint64_t>(kLongest / unit)
                                ? kLongest
                                : static_cast<std::int64_t>(secs) * unit;
  std::unique_lock lock(loop_mutex_);
  // The condition is tested under the lock before the first wait too, so a stop that came just
  // before the sleep is not missed.
  loop_wake_.wait_for(lock, std::chrono::nanoseconds(wait),
                      [&] { return !loop_running_ || loop_generation_ != generation; });
  return loop_running_ && loop_generation_ == generation;
}

// Each cycle sleeps first, so the first pass comes one interval after the start, and a changed
// interval counts from the next sleep on.
void SyncEngine::run_background_sync_loop(std::uint64_t generation) {
  log_sync("Background sync loop started");
  while (loop_current(generation)) {
    const std::uint64_t interval = load_sync_state(data_dir_).sync_interval_secs;
    if (!sleep_interval(interval, generation)) break;
    // Read again after the sleep, so that switching sync off during the wait already stops this
    // pass.
    if (!load_sync_state(data_dir_).sync_enabled) {
      log_sync("Background sync skipped - sync is disabled");
      continue;
    }
    bool present = false;
    {
      // The shared lock is released before the pass, which takes the lock exclusively. A manager
      // removed in between makes run_sync_pass return its error, which is logged below.
      std::shared_lock manager_lock(recorder_.manager_lock());
      present = manager_.has_value();
    }
    if (!present) {
      log_sync("Background sync skipped - no sync manager");
      continue;
    }
    log_sync(fmt::format("Background sync triggered (interval: {}s)",
                         std::max(interval, kMinimumIntervalSecs)));
    auto result = run_sync_pass();
    if (!result) {
      log_sync(fmt::format("Background sync failed: {}", result.error().text()));
    } else if (result->success) {
      log_sync(fmt::format("Background sync completed: {} uploaded, {} downloaded",
                           result->uploaded, result->downloaded));
    } else {
      log_sync(
          fmt::format("Background sync completed with errors: {}", quoted_list(result->errors)));
    }
  }
  log_sync("Background sync loop stopped");
  std::lock_guard lock(loop_mutex_);
  --running_loops_;
  // Notified with the mutex still held: the destructor cannot leave its wait, and so cannot
  // destroy the condition variable, before this call has returned.
  loop_wake_.notify_all();
}

// A pass reads, merges and writes whole entry files through many small
// blocks; once they are freed, their memory goes back to the system (the
// allocator would keep tens of megabytes of it at 10,000 snippets).
core::Result<SyncResult> SyncEngine::pass(SyncManager& manager) {
  auto result =
      sync_pass(manager, PassServices{services_.clock, services_.storage, services_.vault,
                                      services_.login, credentials_, flags_, clock_check_});
  core::return_free_heap();
  if (result) keep_notices(result->notices);
  return result;
}

void SyncEngine::keep_notices(const std::vector<std::string>& notices) {
  std::lock_guard lock(notices_mutex_);
  for (const std::string& notice : notices) {
    notices_.push_back(notice);
    // Added first, then trimmed: the 21st notice pushes out the oldest.
    if (notices_.size() > kNoticesKept) notices_.pop_front();
  }
}

core::Result<SyncResult> SyncEngine::run_sync_pass() {
  std::unique_lock manager_lock(recorder_.manager_lock());
  if (!manager_) return core::Error("Sync not initialized");
  return pass(*manager_);
}

// Only an error of the pass itself is passed on. A pass that ended with success false, for example
// offline or with a failed file, still returns an ok status here.
core::Status SyncEngine::run_sync() {
  auto result = run_sync_pass();
  if (!result) return result.error();
  return {};
}

core::Result<SyncResult> SyncEngine::sync_now(std::shared_ptr<shell::AppHandle> app) {
  std::unique_lock manager_lock(recorder_.manager_lock());
  if (!manager_) return core::Error("Sync not initialized");
  manager_->app_handle = std::move(app);
  return pass(*manager_);
}

std::vector<FileType> SyncEngine::unsynced_files() {
  std::shared_lock manager_lock(recorder_.manager_lock());
  return sync::unsynced_files(manager_ ? manager_->cache : load_sync_cache(data_dir_), data_dir_);
}

SyncStatus SyncEngine::sync_get_status() {
  std::shared_lock manager_lock(recorder_.manager_lock());
  SyncStatus status;
  status.is_syncing = flags_.is_syncing.load();
  status.is_online = flags_.is_online.load();
  const SyncState state = manager_ ? manager_->state : load_sync_state(data_dir_);
  status.last_sync = state.last_sync_time;
  status.sync_enabled = state.sync_enabled;
  status.sync_interval_secs = state.sync_interval_secs;
  status.pending_changes =
      manager_ ? manager_->pending.changes.size() : load_pending_queue(data_dir_).changes.size();
  // Taken inside the manager lock, in the same order as when a pass keeps its notices.
  std::lock_guard lock(notices_mutex_);
  status.notices.assign(notices_.begin(), notices_.end());
  return status;
}

// Call it with the manager lock held exclusively. With a manager the change must go into its own
// state, because a pass saves that copy and would otherwise write the old setting back.
core::Status SyncEngine::save_setting(const std::function<void(SyncState&)>& change) {
  if (!manager_) return update_sync_state(data_dir_, change);
  change(manager_->state);
  if (core::Status s = save_sync_state(data_dir_, manager_->state); !s) return s;
  return save_pending_queue(data_dir_, manager_->pending);
}

core::Status SyncEngine::sync_set_enabled(bool enabled) {
  std::unique_lock manager_lock(recorder_.manager_lock());
  const bool had_manager = manager_.has_value();
  // The setting is saved before a manager is tried, so a missing login or a failed start is only
  // logged and the call still succeeds.
  if (core::Status s = save_setting([&](SyncState& state) { state.sync_enabled = enabled; }); !s) {
    return s;
  }
  if (had_manager || !enabled) return {};
  auto user_id = services_.login.current_user_id();
  auto token = services_.login.current_session_token();
  if (!user_id || !token) {
    log_sync("Cannot initialize sync - no auth credentials");
    return {};
  }
  const std::string fingerprint = auth::device_fingerprint(services_.identity);
  log_sync("Initializing sync manager on enable...");
  // Unlike in start_sync, the connectivity check runs with the manager lock held, so other
  // commands wait for it.
  auto manager = create_sync_manager(*user_id, *token, fingerprint);
  if (!manager) {
    log_sync(fmt::format("Failed to initialize sync manager: {}", manager.error().text()));
    return {};
  }
  log_sync("Sync manager initialized successfully");
  install(std::move(*manager));
  return {};
}

core::Status SyncEngine::sync_set_interval(std::uint64_t seconds) {
  std::unique_lock manager_lock(recorder_.manager_lock());
  // Stored as given: a value of 10 is reported as 10, and the loop raises it to 60 when it sleeps.
  return save_setting([&](SyncState& state) { state.sync_interval_secs = seconds; });
}

}  // namespace quillet::sync
