// Finding the browser executable: a configured path is used as it is (not
// even checked); otherwise the first of the usual Chrome, Chromium and Edge
// executables that exists.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillet::browser {

// The usual executables on Linux, in the order they are tried. The browser
// itself is used rather than a wrapper script where the two differ.
const std::vector<std::string>& usual_browser_executables();

// `chrome_path` when present (also when empty); else the first candidate at
// which the file system has an entry (a file or a folder); else none.
std::optional<std::string> locate_browser(const std::optional<std::string>& chrome_path,
                                          const std::vector<std::string>& candidates);

}  // namespace quillet::browser
