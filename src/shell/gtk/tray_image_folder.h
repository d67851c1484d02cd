// The private folders that hold the tray icon's image file (AppIndicator takes
// files, not pixels): one per icon, "quillet-tray-<process id>-XXXXXX" in the
// user's runtime folder (else the temporary folder), readable by this user
// only, and removed with the icon. Since a run can end without removing its
// folder (a crash, a kill), making a folder first sweeps the folders of this
// user whose process no longer runs.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace quillet::shell::gtk {

// Sweeps the stale folders in every root, then makes a folder in the first of
// `roots` where one can be made.
core::Result<std::string> make_tray_image_folder(const std::vector<std::string>& roots);
// The user's runtime folder, then the temporary folder.
std::vector<std::string> tray_image_roots();
// Removes the folder and what it holds; a failure is ignored.
void remove_tray_image_folder(const std::string& folder);

}  // namespace quillet::shell::gtk
