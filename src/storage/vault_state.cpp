#include "storage/vault_state.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

#include "storage/vault_files.h"

namespace quillet::storage {

struct VaultState::Inner : std::enable_shared_from_this<Inner> {
  explicit Inner(VaultServices s) : services(std::move(s)) {}

  VaultServices services;
  mutable std::shared_mutex mutex;
  // Held across each write of vault.json by a save or a sync (hold_files).
  mutable std::mutex files;
  std::optional<crypto::SecretKey> key;
  std::optional<std::vector<std::uint8_t>> salt;
  std::optional<core::MonotonicTime> last_activity;
  std::vector<VaultEntry> entries;
  // The place of the first entry of each abbreviation, kept with `entries`.
  std::unordered_map<std::string_view, std::size_t> first_by_abbreviation;
  // Set while a watchdog runs; cleared by the watchdog under the write lock.
  std::atomic<bool> watchdog_running{false};

  // Needs the write lock.
  void replace_entries(std::vector<VaultEntry> replacement) {
    first_by_abbreviation.clear();
    entries = std::move(replacement);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      first_by_abbreviation.try_emplace(entries[i].abbreviation, i);
    }
  }

  bool stay_unlocked() const { return services.stay_unlocked && services.stay_unlocked(); }

  // Time left of the auto-lock period; none when nothing is to be watched.
  // Needs the lock.
  std::optional<std::chrono::nanoseconds> time_left() const {
    if (!key || !last_activity) return std::nullopt;
    const auto elapsed = services.clock.monotonic_now() - *last_activity;
    return std::max(std::chrono::nanoseconds(kAutoLockPeriod) - elapsed,
                    std::chrono::nanoseconds::zero());
  }

  // Needs the write lock. The key's memory is zeroed as it is freed. Whether
  // a key was held.
  bool lock() {
    const bool held = key.has_value();
    key.reset();
    salt.reset();
    last_activity.reset();
    first_by_abbreviation.clear();
    std::vector<VaultEntry>().swap(entries);
    return held;
  }

  // With no lock held.
  void tell_locked() const {
    if (services.on_locked) services.on_locked();
  }

  // Locks when the period has run out; re-checked under the write lock so a
  // fresh unlock or activity is never undone. Answers whether a key is held.
  bool lock_if_expired() {
    bool locked = false;
    {
      std::unique_lock hold(mutex);
      if (const auto left = time_left(); left && *left == std::chrono::nanoseconds::zero()) {
        locked = lock();
      }
      if (!locked) return key.has_value();
    }
    tell_locked();
    return false;
  }

  // Needs the lock (either side).
  void arm_watchdog() {
    if (watchdog_running.exchange(true)) return;
    services.executor.spawn([weak = weak_from_this()] { watch(weak); });
  }

  // Sleeps until the period may have run out, then locks unless there was
  // activity meanwhile; ends once the vault is locked or set to stay unlocked.
  static void watch(const std::weak_ptr<Inner>& weak) {
    for (;;) {
      core::Clock* clock = nullptr;
      std::chrono::nanoseconds wait{};
      {
        const auto inner = weak.lock();
        if (!inner) return;
        bool locked = false;
        const bool done = inner->next_wait(wait, locked);
        if (locked) inner->tell_locked();
        if (done) return;
        clock = &inner->services.clock;
      }
      clock->sleep(wait);
    }
  }

  // One round of the watchdog: true when it is done, else the time to sleep;
  // `locked` when it locked the vault.
  bool next_wait(std::chrono::nanoseconds& wait, bool& locked) {
    {
      std::unique_lock hold(mutex);
      const auto left = time_left();
      if (!left) return stop_watchdog();
      if (*left > std::chrono::nanoseconds::zero()) {
        wait = *left;
        return false;
      }
    }
    const bool stay = stay_unlocked();
    std::unique_lock hold(mutex);
    if (stay) return stop_watchdog();
    const auto left = time_left();
    if (!left) return stop_watchdog();
    if (*left == std::chrono::nanoseconds::zero()) {
      locked = lock();
      return stop_watchdog();
    }
    wait = *left;
    return false;
  }

  // Needs the write lock.
  bool stop_watchdog() {
    watchdog_running = false;
    return true;
  }
};

VaultState::VaultState(VaultServices services)
    : inner_(std::make_shared<Inner>(std::move(services))) {
  remove_stale_vault_temp_files(inner_->services.data_dir);
}

VaultState::~VaultState() = default;

bool VaultState::is_vault_unlocked() {
  {
    std::shared_lock hold(inner_->mutex);
    if (!inner_->key) return false;
    const auto left = inner_->time_left();
    if (!left) return true;
    if (*left > std::chrono::nanoseconds::zero()) {
      inner_->arm_watchdog();
      return true;
    }
  }
  // The period has run out. The settings are read outside the vault's lock,
  // so the snippet store's lock is never taken while this one is held.
  if (inner_->stay_unlocked()) return true;
  return inner_->lock_if_expired();
}

void VaultState::touch_vault_activity() {
  std::unique_lock hold(inner_->mutex);
  if (!inner_->key) return;
  inner_->last_activity = inner_->services.clock.monotonic_now();
  inner_->arm_watchdog();
}

void VaultState::stay_unlocked_changed() {
  std::shared_lock hold(inner_->mutex);
  if (inner_->key) inner_->arm_watchdog();
}

void VaultState::lock_vault() {
  bool locked = false;
  {
    std::unique_lock hold(inner_->mutex);
    locked = inner_->lock();
  }
  if (locked) inner_->tell_locked();
}

void VaultState::set_vault_entries(std::vector<VaultEntry> entries) {
  std::unique_lock hold(inner_->mutex);
  if (!inner_->key) return;
  inner_->replace_entries(std::move(entries));
  inner_->last_activity = inner_->services.clock.monotonic_now();
  inner_->arm_watchdog();
}

std::vector<VaultEntry> VaultState::vault_entries_snapshot() const {
  std::shared_lock hold(inner_->mutex);
  return inner_->entries;
}

std::optional<VaultEntry> VaultState::find_vault_entry_by_abbreviation(
    std::string_view abbreviation) const {
  if (abbreviation.empty()) return std::nullopt;
  std::shared_lock hold(inner_->mutex);
  const auto found = inner_->first_by_abbreviation.find(abbreviation);
  if (found == inner_->first_by_abbreviation.end()) return std::nullopt;
  return inner_->entries[found->second];
}

core::Status VaultState::save_vault() {
  // The entries are read under the files' lock too: a sync that replaced the
  // file meanwhile has locked the vault, and this save then fails.
  auto files = hold_files();
  return save_vault_held();
}

std::unique_lock<std::mutex> VaultState::hold_files() const {
  return std::unique_lock(inner_->files);
}

core::Status VaultState::save_vault_held() {
  std::optional<crypto::SecretKey> key;
  std::vector<VaultEntry> entries;
  std::optional<std::vector<std::uint8_t>> salt;
  {
    std::shared_lock hold(inner_->mutex);
    if (!inner_->key) return core::Error("Vault is locked");
    key = inner_->key->clone();
    entries = inner_->entries;
    salt = inner_->salt;
  }
  if (auto written = write_sealed(entries, *key, std::move(salt)); !written) return written;
  if (inner_->services.record_vault_change) inner_->services.record_vault_change();
  return {};
}

core::Result<std::optional<std::vector<VaultEntry>>> VaultState::open_with_held_key(
    std::string_view vault_text) const {
  std::optional<crypto::SecretKey> key;
  {
    std::shared_lock hold(inner_->mutex);
    if (!inner_->key) return std::optional<std::vector<VaultEntry>>();
    key = inner_->key->clone();
  }
  auto entries = open_vault_text(vault_text, *key);
  if (!entries) return entries.error();
  return std::optional<std::vector<VaultEntry>>(std::move(*entries));
}

bool VaultState::vault_exists() const {
  std::error_code ignored;
  return std::filesystem::exists(vault_config_path(), ignored);
}

std::uint64_t VaultState::lock_timeout_secs() const {
  std::shared_lock hold(inner_->mutex);
  const auto left = inner_->time_left();
  if (!left) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(*left).count());
}

core::Status VaultState::write_vault_file(const std::vector<VaultEntry>& entries,
                                          const crypto::SecretKey& key) const {
  std::optional<std::vector<std::uint8_t>> salt;
  {
    std::shared_lock hold(inner_->mutex);
    salt = inner_->salt;
  }
  return write_sealed(entries, key, std::move(salt));
}

void VaultState::open_vault(crypto::SecretKey key, std::vector<std::uint8_t> salt,
                            std::vector<VaultEntry> entries) {
  std::unique_lock hold(inner_->mutex);
  inner_->key = std::move(key);
  inner_->salt = std::move(salt);
  inner_->replace_entries(std::move(entries));
  inner_->last_activity = inner_->services.clock.monotonic_now();
  inner_->arm_watchdog();
}

core::Status VaultState::write_sealed(const std::vector<VaultEntry>& entries,
                                      const crypto::SecretKey& key,
                                      std::optional<std::vector<std::uint8_t>> salt) const {
  if (!salt) salt = generate_salt(inner_->services.random);
  return storage::write_vault_file(vault_path(), entries, key, *salt);
}

std::filesystem::path VaultState::vault_config_path() const {
  return storage::vault_config_path(inner_->services.data_dir);
}

std::filesystem::path VaultState::vault_path() const {
  return storage::vault_path(inner_->services.data_dir);
}

core::Clock& VaultState::clock() const {
  return inner_->services.clock;
}

core::Random& VaultState::random() const {
  return inner_->services.random;
}

}  // namespace quillet::storage
