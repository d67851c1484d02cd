// WebKit's folders: its own beside the data and cache folders, with what an
// earlier run let WebKit leave in Quillet's data folder moved there; what
// Quillet keeps in its data folder, and a name WebKit's folder already holds,
// stay where they are. Both folders are the user's alone, also one that an
// earlier run left open to others.
#include "shell/gtk/website_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace quillet::shell::gtk {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(WebsiteDataTest, WebkitGetsFoldersOfItsOwnAndItsEarlierFilesLeaveTheDataFolder) {
  testing_support::TempDir root;
  const fs::path data = root.path() / "data";
  const fs::path cache = root.path() / "cache";
  // Read once by GLib, at its first use in this process.
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  fs::create_directories(data / "quillet" / "storage" / "origin");
  std::ofstream(data / "quillet" / "storage" / "origin" / "local") << "e-mail history";
  std::ofstream(data / "quillet" / "hsts-storage.sqlite") << "hsts";
  std::ofstream(data / "quillet" / "snippets.json") << "{}";
  fs::create_directories(data / "quillet" / "mediakeys");
  fs::create_directories(data / "quillet-webkit" / "mediakeys");
  std::ofstream(data / "quillet-webkit" / "mediakeys" / "kept") << "newer";
  fs::permissions(data / "quillet-webkit", fs::perms(0755));

  WebKitWebsiteDataManager* manager = new_website_data_manager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(fs::path(webkit_website_data_manager_get_base_data_directory(manager)),
            data / "quillet-webkit");
  EXPECT_EQ(fs::path(webkit_website_data_manager_get_base_cache_directory(manager)),
            cache / "quillet-webkit");
  g_object_unref(manager);
  EXPECT_EQ(mode_of(data / "quillet-webkit"), 0700u);
  EXPECT_EQ(mode_of(cache / "quillet-webkit"), 0700u);

  EXPECT_EQ(read(data / "quillet-webkit" / "storage" / "origin" / "local"), "e-mail history");
  EXPECT_EQ(read(cache / "quillet-webkit" / "hsts-storage.sqlite"), "hsts");
  EXPECT_EQ(read(data / "quillet-webkit" / "mediakeys" / "kept"), "newer");
  EXPECT_FALSE(fs::exists(data / "quillet" / "storage"));
  EXPECT_FALSE(fs::exists(data / "quillet" / "hsts-storage.sqlite"));
  EXPECT_TRUE(fs::exists(data / "quillet" / "mediakeys"));
  EXPECT_EQ(read(data / "quillet" / "snippets.json"), "{}");
}

}  // namespace
}  // namespace quillet::shell::gtk
