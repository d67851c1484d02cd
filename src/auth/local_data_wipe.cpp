/*
 * Clears the data folder for a new account while setting aside what must survive. names_to_keep
 * works out the names, keep moves them into a fresh folder, and only then does the loop over
 * kFiles delete what is left. Moving has to come first, as the deletion does not look at why a
 * file is still there, only at the same list of names. Locking the vault and reloading the stores
 * come last, so that memory follows the folder.
 */
#include "auth/local_data_wipe.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bookkeeping/file_lock.h"
#include "core/files.h"
#include "core/log.h"
#include "core/rfc3339.h"

namespace quillet::account {
namespace fs = std::filesystem;
namespace {

// The list serves twice: for deletion, and as the name stems by which names_to_keep finds
// unreadable copies. The count must match the entries, because a larger one would add an empty
// name, and that joins to the path of the data folder itself.
constexpr std::array<std::string_view, 13> kFiles{
    "snippets.json",
    "genius_snippets.json",
    "power_snippets.json",
    "templates.json",
    "unprotected_passwords.json",
    "vault.json",
    "vault_config.json",
    "tombstones.json",
    "sync_state.json",
    "sync_cache.json",
    "vault_sync_base.json",
    "pending_changes.json",
    "profiles.json",
};

// Files that other threads read and write back under a file mutex.
bool has_file_mutex(std::string_view name) {
  return name == "tombstones.json" || name == "sync_state.json";
}

void log_data(const std::string& line) {
  core::log_err(core::LogTag::data, line);
}

bool present(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone still counts as present.
  return fs::exists(fs::symlink_status(path, ec));
}

void delete_file(const fs::path& dir, std::string_view name) {
  const fs::path path = dir / name;
  if (!present(path)) return;
  std::unique_lock<std::mutex> lock;
  // Held across the removal, so that a thread between reading and writing back under this mutex
  // finishes first and cannot bring the file back afterwards. For the other names the lock stays
  // empty and does nothing.
  if (has_file_mutex(name)) lock = std::unique_lock(sync::file_mutex(path));
  std::error_code ec;
  fs::remove(path, ec);
  log_data(ec ? fmt::format("Failed to delete {}: {}", name, core::os_error(ec).text())
              : fmt::format("Deleted {}", name));
}

// The names in the data folder that hold what the previous account's cloud
// does not: the unsynced data files, the backups, the copies moved aside.
std::vector<std::string> names_to_keep(const fs::path& dir,
                                       const std::vector<sync::FileType>& unsynced) {
  std::vector<std::string> names;
  for (sync::FileType type : unsynced) {
    // Either type brings in both files. If both types are listed, the four names shrink to two
    // below.
    if (type == sync::FileType::Vault || type == sync::FileType::VaultConfig) {
      names.emplace_back("vault_config.json");
      names.emplace_back("vault.json");
    } else {
      names.emplace_back(sync::data_file_name(type));
    }
  }
  names.emplace_back("sync_backups");
  std::error_code ec;
  // The loop only collects names; the moves happen later, so the folder does not change under the
  // iterator. A listing error ends the loop with the names found so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool moved_aside = name.starts_with("vault-conflict-") ||
                             std::any_of(kFiles.begin(), kFiles.end(), [&](std::string_view file) {
                               return name.starts_with(std::string(file) + ".unreadable-");
                             });
    if (moved_aside) names.push_back(name);
  }
  // unique drops only neighbouring duplicates, hence the sort before it.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // Names without a file go, so an empty list tells keep that no folder is needed.
  std::erase_if(names, [&](const std::string& name) { return !present(dir / name); });
  return names;
}

// Moves the names into a new folder; the folder, none when nothing moved.
std::optional<fs::path> keep(const fs::path& dir, const std::vector<std::string>& names,
                             core::Clock& clock) {
  if (names.empty()) return std::nullopt;
  const std::string base = "previous-account-" + core::utc_compact_timestamp(clock.utc_now());
  fs::path folder = dir / base;
  // Two wipes with the same timestamp must not share a folder. If the base name is taken, the next
  // tries end in -2, then -3, until one is free.
  for (int n = 2; present(folder); ++n) folder = dir / fmt::format("{}-{}", base, n);
  std::error_code ec;
  fs::create_directory(folder, ec);
  if (ec) {
    log_data(fmt::format("Failed to create {}: {}; the files it was to keep stay in place",
                         folder.filename().string(), core::os_error(ec).text()));
    return std::nullopt;
  }
  std::size_t moved = 0;
  for (const std::string& name : names) {
    fs::rename(dir / name, folder / name, ec);
    if (ec) {
      log_data(
          fmt::format("Failed to keep {}: {}; it stays in place", name, core::os_error(ec).text()));
      continue;
    }
    ++moved;
  }
  core::sync_folder(dir);
  if (moved == 0) {
    // With nothing moved the new folder is empty, so it is removed again and the caller is told
    // that nothing was kept.
    fs::remove(folder, ec);
    return std::nullopt;
  }
  log_data(
      fmt::format("Kept what the previous account's cloud does not hold in {}", folder.string()));
  return folder;
}

}  // namespace

std::optional<fs::path> clear_all_local_data(storage::Storage& storage, storage::VaultState& vault,
                                             const std::vector<sync::FileType>& unsynced,
                                             core::Clock& clock) {
  const fs::path& dir = storage.data_dir();
  log_data(fmt::format("Clearing all local data from {}", dir.string()));
  const std::vector<std::string> to_keep = names_to_keep(dir, unsynced);
  const std::optional<fs::path> kept = keep(dir, to_keep, clock);
  for (std::string_view name : kFiles) {
    // What was to be kept and could not be moved stays in place.
    const bool stays =
        std::find(to_keep.begin(), to_keep.end(), name) != to_keep.end() && present(dir / name);
    // For example, unsynced templates that were moved are in to_keep but no longer present, so
    // delete_file is called and finds nothing; if the move failed they are still present and are
    // skipped.
    if (!stays) delete_file(dir, name);
  }

  std::error_code ec;
  if (present(dir / "profiles")) {
    fs::remove_all(dir / "profiles", ec);
    log_data(ec ? fmt::format("Failed to delete profiles directory: {}", core::os_error(ec).text())
                : std::string("Deleted legacy profiles directory"));
  }
  log_data("Local data cleared successfully");

  // The reloads must follow the deletions, or they would read the previous account's entries
  // again. Their results are dropped because the wipe does not stop on a failure.
  vault.lock_vault();
  (void)storage.reload_snippets();
  (void)storage.reload_genius_snippets();
  (void)storage.reload_power_snippets();
  (void)storage.reload_templates();
  (void)storage.reload_unprotected_passwords();
  return kept;
}

}  // namespace quillet::account
