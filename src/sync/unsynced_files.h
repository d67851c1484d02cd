// Which data files hold content that has not reached the cloud: a file that
// changed since its last sync (its content hash is not the sync cache's), or
// one never synced that holds entries (or a vault). The vault's pair is named
// Vault.
#pragma once

#include <filesystem>
#include <vector>

#include "bookkeeping/file_type.h"
#include "sync/sync_cache.h"

namespace quillet::sync {

std::vector<FileType> unsynced_files(const SyncCache& cache, const std::filesystem::path& data_dir);

}  // namespace quillet::sync
