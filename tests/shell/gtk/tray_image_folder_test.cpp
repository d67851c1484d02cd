// The tray image's folders: a new one is private and named by this process; the
// folders of ended runs (by process id, or of the older form without one) are
// swept first, while this user's folders of running processes and anything
// else in the root stay.
#include "shell/gtk/tray_image_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace quillet::shell::gtk {
namespace {

namespace fs = std::filesystem;

// The id of a process that has ended.
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(TrayImageFolderTest, SweepsTheFoldersOfEndedRunsAndMakesAPrivateOne) {
  testing_support::TempDir root;
  const std::string own = "quillet-tray-" + std::to_string(::getpid()) + "-aaaaaa";
  const std::string running = "quillet-tray-" + std::to_string(::getppid()) + "-bbbbbb";
  const std::string ended = "quillet-tray-" + std::to_string(ended_process()) + "-cccccc";
  for (const std::string& name :
       {own, running, ended, std::string("quillet-tray-dddddd"), std::string("quillet-other")}) {
    fs::create_directories(root.path() / name);
    std::ofstream(root.path() / name / "tray-icon.png") << "png";
  }
  std::ofstream(root.path() / "quillet-tray-1-file") << "not a folder";

  const core::Result<std::string> made =
      make_tray_image_folder({(root.path() / "missing").string(), root.path().string()});
  ASSERT_TRUE(made) << made.error().text();
  const fs::path folder(*made);
  EXPECT_EQ(folder.parent_path(), root.path());
  const std::string name = folder.filename().string();
  EXPECT_TRUE(name.starts_with("quillet-tray-" + std::to_string(::getpid()) + "-")) << name;
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  EXPECT_EQ(names_in(root.path()),
            (std::set<std::string>{own, running, "quillet-other", "quillet-tray-1-file", name}));

  remove_tray_image_folder(*made);
  EXPECT_FALSE(fs::exists(folder));
}

TEST(TrayImageFolderTest, FailsWhenNoRootTakesAFolder) {
  EXPECT_FALSE(make_tray_image_folder({"/nonexistent/quillet-test", ""}));
}

}  // namespace
}  // namespace quillet::shell::gtk
