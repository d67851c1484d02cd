// Putting a downloaded or merged data file in place, and the backups the pass
// keeps of each entry file before it touches it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/result.h"
#include "storage/storage.h"
#include "storage/vault_state.h"
#include "bookkeeping/file_type.h"

namespace quillet::sync {

enum class WriteOutcome { written, changed_meanwhile };

// Writes an entry file and reloads its store, both under the store's write
// lock, but only while the file still has the content the pass read
// (`read_hash`: its local_file_hash, none when there was no file); a save made
// since keeps the file and the outcome is changed_meanwhile. A reload failure
// is logged ("[Sync] Failed to reload <noun>: ") and the write still counts.
// Errors: "Failed to create directory: ", "Failed to write file: ".
core::Result<WriteOutcome> write_downloaded_file(storage::Storage& storage, FileType type,
                                                 std::string_view bytes,
                                                 const std::optional<std::string>& read_hash);

// The modification time of a vault file, which stands for its update time;
// none when there is no file.
std::optional<core::UtcTime> vault_file_instant(const std::filesystem::path& data_dir,
                                                FileType type);
// Writes a downloaded vault file, dates it `instant` and locks the vault, so
// that the next save seals the downloaded entries' successor under the
// downloaded salt, never the old content.
core::Status write_downloaded_vault_file(const std::filesystem::path& data_dir,
                                         storage::VaultState& vault, FileType type,
                                         std::string_view bytes, core::UtcTime instant);

// Copies the data file to sync_backups/<YYYYMMDD_HHMMSS>_<file name> and keeps
// the newest 10 backups of that file. Failures are passed over.
void backup_data_file(const std::filesystem::path& data_dir, FileType type, core::UtcTime now);

}  // namespace quillet::sync
