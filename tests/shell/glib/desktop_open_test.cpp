// Opening an address with the desktop's handler of its scheme: the handler
// named by a desktop file gets the address, and what it writes goes to
// /dev/null, not into our output. The handler is a script of the test's own,
// made the default of a scheme of its own in a data folder of its own.
#include "shell/glib/desktop_open.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace quillet::shell::glib {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(DesktopOpenTest, TheHandlerGetsTheAddressAndItsOutputIsNotOurs) {
  testing_support::TempDir dir;
  const fs::path out = dir.path() / "handled";
  const fs::path handler = dir.path() / "handler";
  write_file(handler,
             "#!/bin/sh\necho chatter; echo more chatter >&2\no=$(readlink /proc/$$/fd/1)\n"
             "e=$(readlink /proc/$$/fd/2)\nprintf '%s\\n%s\\n%s\\n' \"$o\" \"$e\" \"$1\" > '" +
                 out.string() + ".part'\nmv '" + out.string() + ".part' '" + out.string() + "'\n");
  fs::permissions(handler, fs::perms(0755));
  write_file(dir.path() / "data/applications/quillet-test-handler.desktop",
             "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" + handler.string() +
                 " %u\nMimeType=x-scheme-handler/quillet-test;\n");
  write_file(
      dir.path() / "config/mimeapps.list",
      "[Default Applications]\nx-scheme-handler/quillet-test=quillet-test-handler.desktop\n");
  // Before GIO's first look at the folders, which it keeps.
  ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (dir.path() / "none").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (dir.path() / "none").c_str(), 1);

  ASSERT_TRUE(open_with_desktop("quillet-test://hello?x=1").ok());
  for (int i = 0; i < 1000 && !fs::exists(out); ++i) std::this_thread::sleep_for(10ms);
  std::ifstream in(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"/dev/null", "/dev/null", "quillet-test://hello?x=1"}));

  EXPECT_FALSE(open_with_desktop("quillet-nothing://x").ok());
}

}  // namespace
}  // namespace quillet::shell::glib
