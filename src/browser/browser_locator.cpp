/*
 * Picks the path of the browser to start; whether it can be run shows only at launch.
 */
#include "browser/browser_locator.h"

#include <filesystem>

namespace quillet::browser {

const std::vector<std::string>& usual_browser_executables() {
  static const std::vector<std::string> executables = {
      "/usr/bin/google-chrome-stable", "/usr/bin/google-chrome",
      "/usr/lib/chromium/chromium",    "/usr/bin/chromium",
      "/usr/bin/chromium-browser",     "/usr/bin/microsoft-edge-stable",
      "/usr/bin/microsoft-edge",
  };
  return executables;
}

std::optional<std::string> locate_browser(const std::optional<std::string>& chrome_path,
                                          const std::vector<std::string>& candidates) {
  if (chrome_path) return *chrome_path;
  for (const auto& candidate : candidates) {
    // With the error_code form, a path that cannot be examined counts as absent and the search
    // goes on, where the other form would throw.
    std::error_code ignored;
    if (std::filesystem::exists(candidate, ignored)) return candidate;
  }
  return std::nullopt;
}

}  // namespace quillet::browser
