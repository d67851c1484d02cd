// One sync pass: brings the seven data files of this device in step with the
// account's cloud storage.
//
// The pass checks that sync is on and not running, checks connectivity (and,
// by the reply's Date, this device's clock), reads the cloud metadata
// (converting an old per-profile store once), then syncs the five entry files
// (entry_file_sync.h) and the vault's pair (vault_sync.h) in FileType order,
// and finally reads the metadata once more, merges what other devices wrote
// there meanwhile with its own stamps (the later stamp per file; a file that
// both wrote gets a stamp after both and is read back by the next pass), and
// uploads it; it records the time of the sync, keeps the pending changes of
// the files that failed (and those recorded meanwhile) and writes the cache.
// The caller holds the sync manager lock exclusively for the whole pass.
#pragma once

#include <filesystem>

#include "auth/credential_file.h"
#include "bookkeeping/login_state.h"
#include "core/clock.h"
#include "core/result.h"
#include "storage/storage.h"
#include "storage/vault_state.h"
#include "sync/clock_check.h"
#include "sync/sync_manager.h"

namespace quillet::sync {

struct PassServices {
  core::Clock& clock;
  storage::Storage& storage;
  storage::VaultState& vault;
  auth::LoginState& login;
  const auth::CredentialFile& credentials;
  SyncFlags& flags;
  ClockCheck& clock_check;
};

// A SyncResult (success false with the errors when a file failed or the pass
// did not run); an error text when the metadata could not be read or
// uploaded, or the sync state could not be written.
core::Result<SyncResult> sync_pass(SyncManager& manager, const PassServices& services);

}  // namespace quillet::sync
