// The wipe of the local data when another account signs in on this device.
//
// What the previous account's cloud does not hold is kept, never deleted:
// the data files named `unsynced` (their content has not reached the cloud:
// changes not yet synced, entries made while signed out), the sync_backups
// folder, the copies that were moved aside as unreadable ("<name>.unreadable-
// <stamp>") and the vault copies kept after a conflict ("vault-conflict-
// <stamp>"). They move into one folder of the data folder,
// "previous-account-<UTC stamp>", named by a "[Data] " line and returned, so
// that the new account does not sync them and the user can take them back.
// The vault's pair moves together. The copy of the earlier per-profile data
// ("profiles.migrated-<stamp>") stays where it is.
//
// Deleted, in this order, each with a "[Data] " line when it existed: the
// other entry files, the vault files, the sync bookkeeping (tombstones.json,
// sync_state.json, sync_cache.json), the legacy files (pending_changes.json,
// profiles.json, the profiles folder). last_user_id.txt, auth.dat and
// proxy.json stay. Then the vault is locked, so an open vault of the
// previous account cannot be saved into the new one, and the entry stores
// reload from the now missing files. Failures are logged and the wipe goes
// on; it always completes (a file that cannot be moved into the folder is
// left in place rather than deleted).
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "bookkeeping/file_type.h"
#include "core/clock.h"
#include "storage/storage.h"
#include "storage/vault_state.h"

namespace quillet::account {

// The folder that holds what was kept; none when nothing was.
std::optional<std::filesystem::path> clear_all_local_data(
    storage::Storage& storage, storage::VaultState& vault,
    const std::vector<sync::FileType>& unsynced, core::Clock& clock);

}  // namespace quillet::account
