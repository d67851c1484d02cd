// The wipe of the local data when another account signs in on this device.
//
// Deleted, in this order, each with a "[Data] " line when it existed: the
// entry files, the vault files, the sync bookkeeping (tombstones.json,
// sync_state.json, sync_cache.json), the legacy files (pending_changes.json,
// profiles.json, the profiles folder), the sync_backups folder, and the
// copies of these that were moved aside as unreadable ("<name>.unreadable-
// <stamp>") or by the profile migration ("profiles.migrated-<stamp>"), since
// they hold the previous account's data too. last_user_id.txt, auth.dat and
// proxy.json stay. Then the vault is locked, so an open vault of the previous
// account cannot be saved into the new one, and the entry stores reload from
// the now missing files. Failures are logged and the wipe goes on; it always
// completes.
#pragma once

#include "storage/storage.h"
#include "storage/vault_state.h"

namespace quillet::account {

void clear_all_local_data(storage::Storage& storage, storage::VaultState& vault);

}  // namespace quillet::account
