// One pass's step for the vault: its two files, vault_config.json (the
// password's check and the key's salt) and vault.json (the sealed entries),
// synced as one unit, never paired across devices.
//
// Both files are read, decided, uploaded and downloaded together, and the
// pair is one entry of the sync cache. The metadata's content hashes of the
// two files tell a pair that one pass wrote together from one that two
// writers left torn; a torn pair is left alone for a pass, and repaired from
// this device's pair when it is still torn at the next (a pair that does not
// read, likewise). The key's salt and the password's check tell one vault
// from another:
// - another vault than this device's in the cloud: this device's pair is kept
//   in a folder "vault-conflict-<stamp>" of the data folder, where its own
//   password opens it, and the cloud's is taken; but when this device made a
//   new vault since its last sync and the cloud still holds the one it saw
//   then, its new vault goes up and the cloud's pair is kept in such a folder;
// - the same vault changed on both sides: with the vault unlocked here, the
//   entries are merged (the later updatedAt wins, this device's on a tie) and
//   the merge goes up; locked, the later copy wins and the other is kept
//   (sync_backups/<stamp>_vault.json and _vault_config.json for this
//   device's, <stamp>_cloud_vault.json and _cloud_vault_config.json for the
//   cloud's).
// Every such case is a notice for the user. A local pair that does not read
// is never uploaded: it is moved aside when the cloud holds a pair to put in
// its place. A downloaded pair locks the vault.
//
// Each sync keeps the pair's vault.json as synced beside the cache, and the
// metadata's vault versions tell whether the cloud's pair still holds it.
// When it does, a merge grows from it: an entry one side deleted stays
// deleted. When it does not, another device wrote the cloud's pair without
// having seen this device's last sync, and this device's pair is merged into
// it, never replaced by it (with the vault locked here, that waits until it
// is unlocked). An upload names the entries this device deleted since its
// last sync in the metadata's vault deletions, and every merge leaves out
// what those name, so that a late or overlapping upload does not bring a
// deleted entry back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sync/pass_context.h"

namespace quillet::sync {

struct VaultOutcome {
  FileOutcome data;
  FileOutcome config;
};

VaultOutcome sync_vault(PassContext& pass);

// The vault.json of the pair last synced, kept in the data folder.
inline constexpr std::string_view kVaultSyncBaseFile = "vault_sync_base.json";
std::filesystem::path vault_sync_base_path(const std::filesystem::path& data_dir);

// The content hash of the local pair, as the sync cache keeps it under
// "Vault"; none without a vault_config.json (no vault).
std::optional<std::string> local_vault_pair_hash(const std::filesystem::path& data_dir);

}  // namespace quillet::sync
