#include "browser/profile_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sync/support/temp_dir.h"

namespace quillet::browser {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(ProfileFolder, LivesInTheUsersCacheFolder) {
  EXPECT_EQ(user_profile_folder("/c", "/home/u"), fs::path("/c/quillet/browser-profile"));
  EXPECT_EQ(user_profile_folder("relative", "/home/u"),
            fs::path("/home/u/.cache/quillet/browser-profile"));
  EXPECT_EQ(user_profile_folder(nullptr, "/home/u"),
            fs::path("/home/u/.cache/quillet/browser-profile"));
  EXPECT_EQ(
      user_profile_folder(nullptr, nullptr),
      fs::temp_directory_path() / ("quillet-" + std::to_string(::geteuid())) / "browser-profile");
}

TEST(ProfileFolder, IsMadeOrKeptPrivate) {
  testing_support::TempDir dir;
  const fs::path fresh = dir.path() / "cache" / "quillet" / "browser-profile";
  ASSERT_TRUE(prepare_profile_folder(fresh).ok());
  EXPECT_EQ(mode_of(fresh), 0700u);

  const fs::path open = dir.path() / "open";
  fs::create_directory(open);
  fs::permissions(open, fs::perms(0777));
  ASSERT_TRUE(prepare_profile_folder(open).ok());
  EXPECT_EQ(mode_of(open), 0700u);
}

TEST(ProfileFolder, RefusesALinkOrAFile) {
  testing_support::TempDir dir;
  fs::create_directory(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "link");
  auto linked = prepare_profile_folder(dir.path() / "link");
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error().text(), (dir.path() / "link").string() + " is not a folder");

  std::ofstream(dir.path() / "file") << "x";
  EXPECT_FALSE(prepare_profile_folder(dir.path() / "file").ok());
  EXPECT_FALSE(prepare_profile_folder(dir.path() / "file" / "below").ok());

  if (::geteuid() == 0) {  // only root can hand a folder to another user
    const fs::path foreign = dir.path() / "foreign";
    fs::create_directory(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    auto refused = prepare_profile_folder(foreign);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), foreign.string() + " belongs to another user");
    EXPECT_FALSE(prepare_profile_folder(foreign / "profile").ok());
  }
}

}  // namespace
}  // namespace quillet::browser
