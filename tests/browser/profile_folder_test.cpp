/*
 * Checks where the browser's profile folder lives, that it is made private or refused, and who
 * holds it. The folder tests work on real files in a temporary folder, and some cases need root.
 * The holder test starts a live process with the folder in its command line and points the
 * SingletonLock link at different host and process pairs, so both the lock and the command line
 * count.
 */
#include "browser/profile_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/files.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace quillet::browser {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  // lstat looks at a link itself, not at its target, so a link could not pass for the folder.
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  // The mask drops the file type and keeps the permission, set-id and sticky bits, so a folder's
  // 040700 compares as 0700.
  return info.st_mode & 07777;
}

TEST(ProfileFolder, LivesInTheUsersCacheFolder) {
  EXPECT_EQ(user_profile_folder("/c", "/home/u"), fs::path("/c/quillet/browser-profile"));
  // A relative cache path is passed over in favour of the home folder, just like a null one.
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
  // The mode is set after creation because the umask may take bits away from a newly made folder.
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
  // A folder below a plain file cannot be made, and that has to come back as an error.
  EXPECT_FALSE(prepare_profile_folder(dir.path() / "file" / "below").ok());

  if (::geteuid() == 0) {  // only root can hand a folder to another user
    const fs::path foreign = dir.path() / "foreign";
    fs::create_directory(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    auto refused = prepare_profile_folder(foreign);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), foreign.string() + " belongs to another user");
    // The profile does not exist yet here; the foreign owner of its parent is enough for a
    // refusal.
    EXPECT_FALSE(prepare_profile_folder(foreign / "profile").ok());
  }
}

std::string this_host() {
  // The spare zero byte keeps the name terminated even if it fills the whole length passed to
  // gethostname.
  char name[HOST_NAME_MAX + 1] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

// Waits until the process's command line is the one it was started with.
void wait_for_command_line(pid_t pid, const std::string& part) {
  // Gives up after 500 tries of 10 ms, about five seconds, without failing; the caller's own
  // checks then decide.
  for (int i = 0; i < 500; ++i) {
    const auto line = core::read_file("/proc/" + std::to_string(pid) + "/cmdline");
    if (line && line->find(part) != std::string::npos) return;
    std::this_thread::sleep_for(10ms);
  }
}

TEST(ProfileFolder, IsHeldByTheLiveProcessThatItsLockNamesAndThatUsesIt) {
  testing_support::TempDir dir;
  const fs::path folder = dir.path() / "profile";
  fs::create_directory(folder);
  // A process that runs with the folder as its user-data folder, as a browser does.
  auto user = testing_support::ChildProcess::start(
      {"/bin/sh", "-c", "sleep 1000; :", "--user-data-dir=" + folder.string()});
  // The colon after the sleep keeps the shell from replacing itself with sleep, whose command line
  // would lack the folder argument.
  ASSERT_TRUE(user);
  wait_for_command_line(user->pid(), "--user-data-dir=");
  const std::string host = this_host();
  const std::string stranger = std::to_string(::getpid());  // runs, but not on the folder

  struct Case {
    const char* name;
    std::string lock;  // the link's target; empty: no lock
    bool held;
  };
  for (const Case& c : {
           Case{"no lock", "", false},
           Case{"the user", host + "-" + std::to_string(user->pid()), true},
           Case{"the user on another host", "elsewhere-" + std::to_string(user->pid()), false},
           Case{"a process that does not use the folder", host + "-" + stranger, false},
           Case{"a malformed lock", host + "-12x", false},
       }) {
    SCOPED_TRACE(c.name);
    // Clears the link of the case before, since create_symlink throws if the name is taken;
    // removing a missing file is no error.
    fs::remove(folder / "SingletonLock");
    // The link's target is plain text of the form host-pid, such as box-4242, and names no
    // existing file.
    if (!c.lock.empty()) fs::create_symlink(c.lock, folder / "SingletonLock");
    const std::optional<pid_t> holder = profile_folder_holder(folder);
    EXPECT_EQ(holder, c.held ? std::optional<pid_t>(user->pid()) : std::nullopt);
  }
}

}  // namespace
}  // namespace quillet::browser
