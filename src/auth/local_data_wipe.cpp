#include "auth/local_data_wipe.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/files.h"
#include "core/log.h"
#include "bookkeeping/file_lock.h"

namespace quillet::account {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 12> kFiles{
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

void delete_file(const fs::path& dir, std::string_view name) {
  const fs::path path = dir / name;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return;
  std::unique_lock<std::mutex> lock;
  if (has_file_mutex(name)) lock = std::unique_lock(sync::file_mutex(path));
  fs::remove(path, ec);
  log_data(ec ? fmt::format("Failed to delete {}: {}", name, core::os_error(ec).text())
              : fmt::format("Deleted {}", name));
}

// Deletes a folder with its content; the log lines are the caller's.
bool delete_folder(const fs::path& path, std::error_code& ec) {
  if (!fs::exists(fs::symlink_status(path, ec))) return false;
  fs::remove_all(path, ec);
  return true;
}

// Names in the folder of copies moved aside, sorted.
std::vector<std::string> moved_aside_copies(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool moved = name.starts_with("profiles.migrated-") ||
                       std::any_of(kFiles.begin(), kFiles.end(), [&](std::string_view file) {
                         return name.starts_with(std::string(file) + ".unreadable-");
                       });
    if (moved) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void clear_all_local_data(storage::Storage& storage, storage::VaultState& vault) {
  const fs::path& dir = storage.data_dir();
  log_data(fmt::format("Clearing all local data from {}", dir.string()));
  for (std::string_view name : kFiles) delete_file(dir, name);

  std::error_code ec;
  if (delete_folder(dir / "profiles", ec)) {
    log_data(ec ? fmt::format("Failed to delete profiles directory: {}", core::os_error(ec).text())
                : std::string("Deleted legacy profiles directory"));
  }
  ec.clear();
  if (delete_folder(dir / "sync_backups", ec)) {
    log_data(
        ec ? fmt::format("Failed to delete sync_backups directory: {}", core::os_error(ec).text())
           : std::string("Deleted sync_backups directory"));
  }
  for (const std::string& name : moved_aside_copies(dir)) {
    ec.clear();
    fs::remove_all(dir / name, ec);
    log_data(ec ? fmt::format("Failed to delete {}: {}", name, core::os_error(ec).text())
                : fmt::format("Deleted {}", name));
  }
  log_data("Local data cleared successfully");

  vault.lock_vault();
  (void)storage.reload_snippets();
  (void)storage.reload_genius_snippets();
  (void)storage.reload_power_snippets();
  (void)storage.reload_templates();
  (void)storage.reload_unprotected_passwords();
}

}  // namespace quillet::account
