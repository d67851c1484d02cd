// The browser profile folder of automation runs: one per user, in the user's
// cache folder ($XDG_CACHE_HOME/quillet/browser-profile, or
// ~/.cache/quillet/browser-profile), readable by its owner only. It is kept
// between runs, like a browser's own profile.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "core/result.h"

namespace quillet::browser {

// The folder for the given environment values (null when unset); a relative
// XDG_CACHE_HOME is ignored. Without either, a folder of this user's own in
// the system's temporary folder.
std::filesystem::path user_profile_folder(const char* xdg_cache_home, const char* home);
std::filesystem::path user_profile_folder();

// Creates the folder with mode 0700 (and its missing parents), or makes an
// existing one 0700. Refuses a folder that is a symbolic link, and a folder
// or parent folder that belongs to another user.
core::Status prepare_profile_folder(const std::filesystem::path& folder);

// The browser process that holds the folder, if one does: the browser's lock
// in the folder ("SingletonLock", a link to "host-pid") names this host and a
// process that runs with the folder as its user-data folder. A browser
// started on a held folder would exit at once.
std::optional<pid_t> profile_folder_holder(const std::filesystem::path& folder);

}  // namespace quillet::browser
