// Putting a downloaded or merged data file in place, the backups the pass
// keeps of each entry file before it touches it, and the copies it keeps of
// what it replaces elsewhere (a damaged local file, a cloud copy).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bookkeeping/file_type.h"
#include "core/clock.h"
#include "core/result.h"
#include "storage/storage.h"
#include "storage/vault_state.h"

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

// For an entry file that does not read (another program, a disk fault or a
// hand edit damaged it): under the store's write lock, and only while the file
// still does not read, moves it aside ("<name>.unreadable-<stamp>") and writes
// what the store holds in its place. The path the damaged file was kept as,
// none when it reads again by then (a save wrote it meanwhile); the store's
// lock or save error, or the move's.
core::Result<std::optional<std::filesystem::path>> rewrite_from_store(storage::Storage& storage,
                                                                      FileType type,
                                                                      core::Clock& clock);

// Keeps a copy that the pass replaces or cannot use as
// sync_backups/<YYYYMMDD_HHMMSS>_<label>_<file name> (beside the backups, which
// never count it among theirs); its path.
core::Result<std::filesystem::path> keep_copy(const std::filesystem::path& data_dir,
                                              std::string_view label, std::string_view file_name,
                                              std::string_view bytes, core::UtcTime now);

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
