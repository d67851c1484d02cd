/*
 * Chooses where the browser's profile lives, makes that folder private to the user and finds the
 * process that is using it. The steps are independent: the path comes from the environment,
 * prepare_profile_folder() creates and checks it on disk, and profile_folder_holder() only reads.
 */
#include "browser/profile_folder.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>

#include "core/files.h"

namespace quillet::browser {
namespace {

namespace fs = std::filesystem;

// A folder that is ours; with `follow_link` false, not a link to one.
core::Status check_own_folder(const fs::path& folder, bool follow_link, struct stat& info) {
  // lstat describes a link itself, so a link to a folder fails the folder test below.
  const int rc = follow_link ? ::stat(folder.c_str(), &info) : ::lstat(folder.c_str(), &info);
  if (rc != 0) return core::os_error(errno);
  if (!S_ISDIR(info.st_mode)) {
    return core::Error(fmt::format("{} is not a folder", folder.string()));
  }
  if (info.st_uid != ::geteuid()) {
    return core::Error(fmt::format("{} belongs to another user", folder.string()));
  }
  return {};
}

std::string host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  // The last byte stays zero, so the name is terminated even if it was cut.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

fs::path user_profile_folder(const char* xdg_cache_home, const char* home) {
  // A relative path is passed over, as if the variable were unset.
  if (xdg_cache_home && fs::path(xdg_cache_home).is_absolute()) {
    return fs::path(xdg_cache_home) / "quillet" / "browser-profile";
  }
  if (home && *home) return fs::path(home) / ".cache" / "quillet" / "browser-profile";
  // The user id keeps users apart in the shared temporary folder, as in "quillet-1000".
  return fs::temp_directory_path() / ("quillet-" + std::to_string(::geteuid())) / "browser-profile";
}

fs::path user_profile_folder() {
  return user_profile_folder(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

core::Status prepare_profile_folder(const fs::path& folder) {
  struct stat info {};
  const fs::path parent = folder.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return core::os_error(ec);
    if (auto own = check_own_folder(parent, true, info); !own) return own;
  }
  // An existing folder is accepted here and has to pass the checks below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return core::os_error(errno);
  if (auto own = check_own_folder(folder, false, info); !own) return own;
  // An existing folder may be open to others, such as 0755, and the umask may have taken bits from
  // a new one.
  if ((info.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    return core::os_error(errno);
  }
  return {};
}

std::optional<pid_t> profile_folder_holder(const fs::path& folder) {
  std::error_code ec;
  const std::string lock = fs::read_symlink(folder / "SingletonLock", ec).string();
  // The link's target is text, a host name and a process id. The last dash splits it, since host
  // names may hold dashes: "my-host-4321" gives "my-host" and 4321.
  const std::size_t dash = lock.rfind('-');
  if (ec || dash == std::string::npos || lock.substr(0, dash) != host_name()) return std::nullopt;
  pid_t pid = 0;
  const char* end = lock.data() + lock.size();
  if (std::from_chars(lock.data() + dash + 1, end, pid).ptr != end || pid <= 0) {
    return std::nullopt;
  }
  // The lock can outlive its process and the id can be reused, so the running command must name
  // this folder.
  auto command_line = core::read_file(fs::path("/proc") / std::to_string(pid) / "cmdline");
  if (!command_line) return std::nullopt;
  const std::string flag = "--user-data-dir=" + folder.string();
  for (std::size_t at = 0; at < command_line->size();) {
    const std::size_t next = command_line->find('\0', at);
    const std::size_t length = (next == std::string::npos ? command_line->size() : next) - at;
    // Whole arguments are compared, so a folder whose name merely starts with this one does not
    // match.
    if (std::string_view(*command_line).substr(at, length) == flag) return pid;
    at += length + 1;
  }
  return std::nullopt;
}

}  // namespace quillet::browser
