// The in-memory vault: the derived key, the key-derivation salt, the opened
// entries and the time of the last vault activity, behind one
// reader-writer lock. The vault is unlocked exactly while a key is held.
//
// Auto-lock: 300 seconds after the last activity the vault locks, unless the
// setting vaultStayUnlocked is on. is_vault_unlocked applies it when asked,
// and a watchdog started on the executor locks the vault when the period has
// run out even if nobody asks, so the key does not outlive it in memory. The
// watchdog ends while the setting is on; stay_unlocked_changed starts it again
// (the application calls it when the settings change, see
// Storage::add_settings_listener). The watchdog sleeps on the injected clock:
// with a SerialExecutor and a VirtualClock a test runs it by hand. The
// services passed in must outlive the state and its watchdog.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/crypto/secret.h"
#include "core/executor.h"
#include "core/random.h"
#include "core/result.h"
#include "storage/vault_records.h"

namespace quillet::storage {

struct VaultServices {
  std::filesystem::path data_dir;
  core::Clock& clock;
  core::Random& random;
  core::Executor& executor;
  // Whether the setting vaultStayUnlocked is on; false when the settings
  // cannot be read.
  std::function<bool()> stay_unlocked;
  // Records the pending sync change of the file kind Vault.
  std::function<void()> record_vault_change;
  // Told each time the vault locks (a held key is dropped: a command, the
  // auto-lock, its watchdog), on the thread that locked it, with no lock of
  // the vault held; the pages then drop what they hold of it.
  std::function<void()> on_locked{};
};

class VaultState {
 public:
  static constexpr std::chrono::seconds kAutoLockPeriod{300};

  // Removes the temporary files an interrupted write of the vault's files
  // left behind.
  explicit VaultState(VaultServices services);
  ~VaultState();
  VaultState(const VaultState&) = delete;
  VaultState& operator=(const VaultState&) = delete;

  // Whether a key is held, after applying the auto-lock.
  bool is_vault_unlocked();
  // Restarts the auto-lock period; nothing while locked.
  void touch_vault_activity();
  // The setting vaultStayUnlocked may have changed: an open vault's watchdog
  // runs again, and locks at once when the period ran out meanwhile and the
  // setting is off.
  void stay_unlocked_changed();
  // Zeroes and drops the key, drops the salt, the activity time and the
  // entries. Never fails.
  void lock_vault();
  // Replaces the entries and restarts the auto-lock period; nothing while
  // locked, so a locked vault never holds entries.
  void set_vault_entries(std::vector<VaultEntry> entries);
  // A copy of the entries in stored order (empty while locked); no auto-lock
  // test of its own.
  std::vector<VaultEntry> vault_entries_snapshot() const;
  // A copy of the first entry whose abbreviation is exactly `abbreviation`,
  // found in place; none while locked or for an empty abbreviation. No
  // auto-lock test of its own.
  std::optional<VaultEntry> find_vault_entry_by_abbreviation(std::string_view abbreviation) const;
  // Seals the entries under the key (both read in one hold of the lock) into
  // vault.json and records the pending change. "Vault is locked" without a
  // key; else the errors of write_vault_file.
  core::Status save_vault();
  // Holds off every save of vault.json while the lock lives: a sync pass
  // checks that the file is still the one it read and writes over it under
  // it. Taken before the state's own lock, never inside it.
  std::unique_lock<std::mutex> hold_files() const;
  // save_vault for a caller that holds hold_files().
  core::Status save_vault_held();
  bool vault_exists() const;
  // The entries of another vault.json text (a sync's copy of the same vault)
  // opened with the key held; none while locked, else the errors of
  // open_vault_text.
  core::Result<std::optional<std::vector<VaultEntry>>> open_with_held_key(
      std::string_view vault_text) const;
  // Whole seconds left of the auto-lock period; 0 while locked, when no
  // activity is recorded, or once the period has run out.
  std::uint64_t lock_timeout_secs() const;

  // write_vault_file with the salt held in the state, or a fresh one when it
  // holds none.
  core::Status write_vault_file(const std::vector<VaultEntry>& entries,
                                const crypto::SecretKey& key) const;
  // Installs a freshly opened vault in one hold of the lock: the previous key
  // is zeroed, and key, salt, entries and the activity time are replaced.
  void open_vault(crypto::SecretKey key, std::vector<std::uint8_t> salt,
                  std::vector<VaultEntry> entries);

  std::filesystem::path vault_config_path() const;
  std::filesystem::path vault_path() const;
  core::Clock& clock() const;
  core::Random& random() const;

 private:
  struct Inner;

  // write_vault_file with the given salt, or a fresh one.
  core::Status write_sealed(const std::vector<VaultEntry>& entries, const crypto::SecretKey& key,
                            std::optional<std::vector<std::uint8_t>> salt) const;

  std::shared_ptr<Inner> inner_;
};

}  // namespace quillet::storage
