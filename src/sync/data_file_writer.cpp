/*
 * Puts new bytes in place of the data folder's files and keeps copies of what is replaced. Entry
 * files are matched to their store by visit_entry_kind and handled with that store's write lock,
 * so that the check of the file on disk, the write and the refresh of the store's memory go
 * together. Vault files take another path: they are written, dated, and then the vault is locked.
 * Backups and kept copies share one folder and are told apart by the shape of their names.
 */
#include "sync/data_file_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "core/files.h"
#include "core/log.h"
#include "core/rfc3339.h"
#include "storage/root_file.h"
#include "sync/content_hash.h"
#include "sync/entry_kinds.h"

namespace quillet::sync {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBackupsKept = 10;

// The empty tag argument picks the overload at compile time, so a template over `Kind` reaches its
// store without a switch. A further kind needs its own overload here.
storage::Store<storage::SnippetsKind>& store_of(storage::Storage& s,
                                                std::type_identity<storage::SnippetsKind>) {
  return s.snippets_store();
}
storage::Store<storage::GeniusSnippetsKind>& store_of(
    storage::Storage& s, std::type_identity<storage::GeniusSnippetsKind>) {
  return s.genius_snippets_store();
}
storage::Store<storage::PowerSnippetsKind>& store_of(
    storage::Storage& s, std::type_identity<storage::PowerSnippetsKind>) {
  return s.power_snippets_store();
}
storage::Store<storage::UnprotectedPasswordsKind>& store_of(
    storage::Storage& s, std::type_identity<storage::UnprotectedPasswordsKind>) {
  return s.unprotected_passwords_store();
}
storage::Store<storage::TemplatesKind>& store_of(storage::Storage& s,
                                                 std::type_identity<storage::TemplatesKind>) {
  return s.templates_store();
}

// None means there is no file. The word for a failed read can equal neither none nor a hash of 16
// hex digits, so a file that cannot be read counts as changed and is not overwritten.
std::optional<std::string> current_hash(const fs::path& file) {
  auto bytes = core::read_file_if_present(file);
  if (!bytes) return "unreadable";
  if (!*bytes) return std::nullopt;
  return local_file_hash(**bytes);
}

core::Status write_data_file(const fs::path& data_dir, FileType type, std::string_view bytes) {
  std::error_code error;
  fs::create_directories(data_dir, error);
  if (error) return core::os_error(error).prefixed("Failed to create directory: ");
  if (core::Status s = core::write_file_atomic(data_dir / data_file_name(type), bytes); !s) {
    return s.error().prefixed("Failed to write file: ");
  }
  core::log_err(core::LogTag::sync,
                fmt::format("Reloading {} data after sync", data_file_name(type)));
  return {};
}

template <class Kind>
core::Result<WriteOutcome> write_entry_file(storage::Storage& storage, FileType type,
                                            std::string_view bytes,
                                            const std::optional<std::string>& read_hash) {
  auto& store = store_of(storage, std::type_identity<Kind>{});
  const fs::path& data_dir = storage.data_dir();
  auto reload_failed = [&](const core::Error& e) {
    core::log_err(core::LogTag::sync, fmt::format("Failed to reload {}: {}", entry_noun(type),
                                                  e.prefixed("Failed to reload data: ").text()));
  };
  // Taken before the hash is compared: a save through the store between the comparison and the
  // write would otherwise be overwritten.
  auto guard = store.write_lock();
  if (current_hash(data_dir / data_file_name(type)) != read_hash) {
    return WriteOutcome::changed_meanwhile;
  }
  if (core::Status s = write_data_file(data_dir, type, bytes); !s) return s.error();
  // The file is in place by now, so a missing guard or a failed load is logged and the outcome
  // stays `written`; the store's root is then left as it was.
  if (!guard) {
    reload_failed(guard.error());
    return WriteOutcome::written;
  }
  auto loaded = store.load();
  if (!loaded) {
    reload_failed(loaded.error());
    return WriteOutcome::written;
  }
  // The root is replaced after the load succeeded, never with a partial result.
  guard->root() = std::move(*loaded);
  return WriteOutcome::written;
}

// Looks at the file again under the lock, since a save may have repaired it after the caller found
// it damaged. A file that is missing, cannot be read or does not parse goes on to be written from
// the store.
template <class Kind>
core::Result<std::optional<fs::path>> rewrite_kind(storage::Storage& storage, core::Clock& clock) {
  auto& store = store_of(storage, std::type_identity<Kind>{});
  const fs::path path = storage.data_dir() / Kind::file_name;
  auto guard = store.write_lock();
  if (!guard) return guard.error();
  auto text = core::read_file_if_present(path);
  if (text && *text && storage::parse_root<typename Kind::Root>(**text)) {
    return std::optional<fs::path>();
  }
  auto moved = core::move_aside_unreadable(path, clock);
  if (!moved) return moved.error();
  // Saved after the move, so that the damaged bytes are out of the way first; if the save fails
  // they are still there under their new name.
  if (core::Status saved = store.save(*guard); !saved) return saved.error();
  // A file that did not read at the store's first load was moved aside then.
  if (!*moved) return std::optional(store.unreadable_kept_as().value_or(path));
  return std::optional(**moved);
}

}  // namespace

core::Result<std::optional<fs::path>> rewrite_from_store(storage::Storage& storage, FileType type,
                                                         core::Clock& clock) {
  return visit_entry_kind(
      type,
      [&]<class Kind>(std::type_identity<Kind>) { return rewrite_kind<Kind>(storage, clock); },
      []() -> core::Result<std::optional<fs::path>> { return core::Error("Not an entry file"); });
}

core::Result<fs::path> keep_copy(const fs::path& data_dir, std::string_view label,
                                 std::string_view file_name, std::string_view bytes,
                                 core::UtcTime now) {
  const fs::path folder = data_dir / "sync_backups";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return core::os_error(error).prefixed("Failed to create directory: ");
  const fs::path path =
      folder / fmt::format("{}_{}_{}", core::utc_compact_timestamp(now), label, file_name);
  if (core::Status s = core::write_file_atomic(path, bytes); !s) return s.error();
  return path;
}

// For a type that is no entry file the second lambda runs: it writes the bytes without looking at
// `read_hash` and reloads nothing.
core::Result<WriteOutcome> write_downloaded_file(storage::Storage& storage, FileType type,
                                                 std::string_view bytes,
                                                 const std::optional<std::string>& read_hash) {
  return visit_entry_kind(
      type,
      [&]<class Kind>(std::type_identity<Kind>) {
        return write_entry_file<Kind>(storage, type, bytes, read_hash);
      },
      [&]() -> core::Result<WriteOutcome> {
        if (core::Status s = write_data_file(storage.data_dir(), type, bytes); !s) {
          return s.error();
        }
        return WriteOutcome::written;
      });
}

// Gives none on any error, not just for a missing file. The file clock's epoch is up to the
// platform, hence the conversion to system time.
std::optional<core::UtcTime> vault_file_instant(const fs::path& data_dir, FileType type) {
  std::error_code error;
  const auto written = fs::last_write_time(data_dir / data_file_name(type), error);
  if (error) return std::nullopt;
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(
      std::chrono::file_clock::to_sys(written));
}

core::Status write_downloaded_vault_file(const fs::path& data_dir, storage::VaultState& vault,
                                         FileType type, std::string_view bytes,
                                         core::UtcTime instant) {
  if (core::Status s = write_data_file(data_dir, type, bytes); !s) return s;
  std::error_code ignored;
  // Writing the file set its time to now, so the date has to be put on afterwards. If that fails,
  // the file keeps the time of the write and the vault is still locked.
  fs::last_write_time(data_dir / data_file_name(type),
                      std::chrono::time_point_cast<fs::file_time_type::duration>(
                          std::chrono::file_clock::from_sys(instant)),
                      ignored);
  vault.lock_vault();
  return {};
}

void backup_data_file(const fs::path& data_dir, FileType type, core::UtcTime now) {
  const std::string name(data_file_name(type));
  const fs::path folder = data_dir / "sync_backups";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return;
  // Two backups within one second share a name, and the later one replaces the earlier. When there
  // is no data file to copy, the function ends here and prunes nothing.
  fs::copy_file(data_dir / name, folder / (core::utc_compact_timestamp(now) + "_" + name),
                fs::copy_options::overwrite_existing, error);
  if (error) return;
  std::vector<std::string> backups;
  fs::directory_iterator it(folder, error);
  if (error) return;
  for (const fs::directory_entry& entry : it) {
    const std::string file = entry.path().filename().string();
    // The stamp takes 15 characters and the underscore stands at index 15, so a backup's name is
    // exactly 16 longer than the file's. A kept copy has a label in between and is longer, so it
    // is neither counted nor removed.
    if (file.size() == 16 + name.size() && file[15] == '_' && file.ends_with(name)) {
      backups.push_back(file);
    }
  }
  // The names begin with a stamp of fixed width, year first, so text order is age order, oldest
  // first.
  std::sort(backups.begin(), backups.end());
  // Adding on the left avoids an unsigned subtraction that would wrap with fewer than ten backups.
  // With 12, indexes 0 and 1 are removed.
  for (std::size_t i = 0; i + kBackupsKept < backups.size(); ++i) {
    fs::remove(folder / backups[i], error);
  }
}

}  // namespace quillet::sync
