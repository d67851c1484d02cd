/*
 * Gives a tray icon a private folder for its image file and clears away those left by ended
 * processes. Making one first sweeps every non-empty root, then tries the roots in order until one
 * accepts a new folder. The process id in the name ties the two steps together: the maker writes
 * it, and a later sweep reads it back to tell whether the owner still runs.
 */
#include "shell/gtk/tray_image_folder.h"

#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace quillet::shell::gtk {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "quillet-tray-";

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists but belongs to
// another user. Zero and negative ids would address process groups.
bool process_runs(pid_t pid) {
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Whether the entry is a folder of this user's that no running process owns:
// its name carries no process id (as an older run named it) or one that has
// ended.
bool stale(const fs::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  if (!name.starts_with(kPrefix)) return false;
  struct stat status {};
  if (::lstat(entry.path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != ::geteuid()) {
    return false;
  }
  const std::string_view rest = std::string_view(name).substr(kPrefix.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  // "quillet-tray-4321-a1B2c3" yields 4321, stopping at the dash; "quillet-tray-4321" has no dash
  // after it, so it counts as unnamed.
  const bool named_by_pid =
      error == std::errc{} && end != rest.data() && end < rest.data() + rest.size() && *end == '-';
  return !named_by_pid || !process_runs(pid);
}

void sweep(const std::string& root) {
  std::error_code error;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (stale(*it)) remove_tray_image_folder(it->path().string());
  }
}

}  // namespace

core::Result<std::string> make_tray_image_folder(const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    if (!root.empty()) sweep(root);
  }
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    std::string pattern =
        root + "/" + std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    // The X's are replaced in place, so pattern then holds the real path.
    if (g_mkdtemp_full(pattern.data(), 0700)) return pattern;
  }
  return core::Error("Cannot make a folder for the tray image");
}

std::vector<std::string> tray_image_roots() {
  return {g_get_user_runtime_dir(), g_get_tmp_dir()};
}

void remove_tray_image_folder(const std::string& folder) {
  std::error_code error;
  fs::remove_all(folder, error);
}

}  // namespace quillet::shell::gtk
