#include "shell/gtk/website_data.h"

#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/files.h"

namespace quillet::shell::gtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderName = "quillet-webkit";
// The data folder's name, where WebKit put its files when given no folders.
constexpr const char* kDataFolderName = "quillet";
// What WebKit writes there, and whether it now belongs in the cache folder.
struct EarlierFile {
  const char* name;
  bool cached;
};
constexpr std::array<EarlierFile, 3> kEarlierFiles{
    {{"hsts-storage.sqlite", true}, {"storage", false}, {"mediakeys", false}}};

// WebKit makes its folders and files with the process's umask, open to every
// user as a rule, and they hold what the pages keep (the e-mail addresses
// signed in with): the folder of each kind is ours alone, also one an earlier
// run left open.
void make_private_folder(const fs::path& folder) {
  (void)core::create_private_folders(folder);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
      (info.st_mode & 077) != 0) {
    ::chmod(folder.c_str(), info.st_mode & 0700);
  }
}

void move_earlier_files(const fs::path& from, const fs::path& data, const fs::path& cache) {
  std::error_code error;
  for (const EarlierFile& file : kEarlierFiles) {
    const fs::path source = from / file.name;
    const fs::path target = (file.cached ? cache : data) / file.name;
    if (!fs::exists(fs::symlink_status(source, error)) || fs::exists(target, error)) continue;
    fs::rename(source, target, error);
  }
}

}  // namespace

WebKitWebsiteDataManager* new_website_data_manager() {
  const fs::path data = fs::path(g_get_user_data_dir()) / kFolderName;
  const fs::path cache = fs::path(g_get_user_cache_dir()) / kFolderName;
  make_private_folder(data);
  make_private_folder(cache);
  move_earlier_files(fs::path(g_get_user_data_dir()) / kDataFolderName, data, cache);
  return webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                         "base-cache-directory", cache.c_str(), nullptr);
}

}  // namespace quillet::shell::gtk
