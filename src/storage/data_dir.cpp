/*
 * Picks the data folder from environment values, taking the first usable candidate, and joins file
 * names to it.
 */
#include "storage/data_dir.h"

#include <cstdlib>

#include "core/files.h"

namespace quillet::storage {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderName = "quillet";

bool usable(const char* value) {
  // The null test must come first, as a path cannot be built from a null pointer. An empty value
  // is not absolute, so it counts as unset.
  return value != nullptr && fs::path(value).is_absolute();
}

}  // namespace

fs::path data_dir_from(const char* xdg_data_home, const char* home, const char* appdata) {
#ifdef _WIN32
  (void)xdg_data_home;
  (void)home;
  if (usable(appdata)) return fs::path(appdata) / kFolderName;
#else
  (void)appdata;
  if (usable(xdg_data_home)) return fs::path(xdg_data_home) / kFolderName;
  if (usable(home)) return fs::path(home) / ".local" / "share" / kFolderName;
#endif
  return fs::path(".") / kFolderName;
}

fs::path data_dir() {
  return data_dir_from(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), std::getenv("APPDATA"));
}

fs::path data_file_path(const fs::path& dir, std::string_view file_name) {
  (void)core::create_private_folders(dir);
  // The name must be relative: joining an absolute one would discard `dir`.
  return dir / file_name;
}

}  // namespace quillet::storage
