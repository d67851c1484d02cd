// One sync pass: brings the seven data files of this device in step with the
// account's cloud storage.
//
// The pass checks that sync is on and not running, checks connectivity, reads
// the cloud metadata (converting an old per-profile store once), then per
// data file in FileType order skips, uploads, downloads or merges it, with
// tombstones and backups, and finally stamps and uploads the metadata, records
// the time of the sync, empties the pending changes and writes the cache. The
// caller holds the sync manager lock exclusively for the whole pass.
//
// A cloud stamp is the later of the uploaded copy's newest updatedAt and the
// time of the upload, so that every upload (a deletion or a settings change
// included) shows as a cloud change on the other devices. A file that a save
// changed while the pass worked on it is left for the next pass.
//
// A downloaded copy is used only when it reads as the file it claims to be;
// otherwise that file fails and nothing local changes. A download of an entry
// file this device also holds is merged with the local records (the cloud's
// copy wins ties and gives the settings), since two devices' passes may
// overlap and the later upload replace the earlier; what only this device
// held goes up with the next pass.
#pragma once

#include <filesystem>

#include "auth/credential_file.h"
#include "bookkeeping/login_state.h"
#include "core/clock.h"
#include "core/result.h"
#include "storage/storage.h"
#include "storage/vault_state.h"
#include "sync/sync_manager.h"

namespace quillet::sync {

struct PassServices {
  core::Clock& clock;
  storage::Storage& storage;
  storage::VaultState& vault;
  auth::LoginState& login;
  const auth::CredentialFile& credentials;
  SyncFlags& flags;
};

// A SyncResult (success false with the errors when a file failed or the pass
// did not run); an error text when the metadata could not be read or
// uploaded, or the sync state could not be written.
core::Result<SyncResult> sync_pass(SyncManager& manager, const PassServices& services);

}  // namespace quillet::sync
