/*
 * Compares each local data file with the hash cached for it and collects the types that differ, in
 * sync_file_types order.
 */
#include "sync/unsynced_files.h"

#include "sync/content_hash.h"
#include "sync/entry_kinds.h"
#include "sync/record_merge.h"
#include "sync/vault_sync.h"

namespace quillet::sync {

std::vector<FileType> unsynced_files(const SyncCache& cache,
                                     const std::filesystem::path& data_dir) {
  std::vector<FileType> unsynced;
  for (FileType type : sync_file_types()) {
    // The vault's two files share one hash and are reported once, under Vault.
    if (type == FileType::VaultConfig) continue;
    const auto entry = cache.files.find(std::string(file_type_name(type)));
    const bool cached = entry != cache.files.end();
    if (type == FileType::Vault) {
      const auto hash = local_vault_pair_hash(data_dir);
      if (hash && (!cached || entry->second.local_hash != *hash)) unsynced.push_back(type);
      continue;
    }
    auto local = read_local_data_file(data_dir, type);
    // A file that cannot be read is reported as unsynced, while an absent one is passed over
    // below.
    if (!local) {
      unsynced.push_back(type);
      continue;
    }
    if (!*local) continue;
    // Without a cache entry there is no hash to compare, so a file counts only if some entry gives
    // it a newest time.
    const bool differs = cached ? entry->second.local_hash != local_file_hash((*local)->bytes)
                                : (*local)->newest.has_value();
    if (differs) unsynced.push_back(type);
  }
  return unsynced;
}

}  // namespace quillet::sync
