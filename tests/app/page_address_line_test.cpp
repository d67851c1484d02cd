// The line with the pages' address and its token: on a pipe or a socket of
// the user's as it is; never into a file, where a file of the user's alone in
// the instance folder takes it and the log names that file.
#include "app/page_address_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/log.h"
#include "support/temp_dir.h"

namespace quillet::app {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

constexpr std::string_view kLine = "QUILLET_UI http://127.0.0.1:4242/?token=secret-token";

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// A pipe, and a socket pair as a parent that reads the output through one
// makes it.
TEST(PageAddressLineTest, APipeOrASocketOfTheUserGetsTheLineAsItIs) {
  for (const bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "socket pair" : "pipe");
    TempDir folder;
    int ends[2];
    ASSERT_EQ(socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : ::pipe(ends), 0);
    give_page_address_line(kLine, ends[1], folder.path(), "none");
    ::close(ends[1]);
    std::string received(256, '\0');
    const ssize_t size = ::read(ends[0], received.data(), received.size());
    ::close(ends[0]);
    ASSERT_GT(size, 0);
    received.resize(static_cast<std::size_t>(size));
    EXPECT_EQ(received, std::string(kLine) + "\n");
    EXPECT_TRUE(fs::is_empty(folder.path()));
  }
}

// A log file: the line goes to the user's own file, replacing one that an
// earlier run left open to others; the log holds its name, not the token.
TEST(PageAddressLineTest, AFileGetsNoTokenAndTheInstanceFolderKeepsTheLine) {
  TempDir folder;
  const fs::path log = folder.path() / "quillet.log";
  const fs::path kept = folder.path() / "quillet-_7.address";
  std::ofstream(kept) << "old";
  fs::permissions(kept, fs::perms(0644));
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  core::LogCapture capture;
  give_page_address_line(kLine, fd, folder.path(), "_7");
  ::close(fd);

  EXPECT_EQ(read_file(log), "");
  EXPECT_EQ(read_file(kept), std::string(kLine) + "\n");
  EXPECT_EQ(mode_of(kept), 0600u);
  const std::vector<std::string> lines = capture.out_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(kept.string()), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("secret-token"), std::string::npos) << lines[0];
}

TEST(PageAddressLineTest, WithoutAnInstanceFolderTheLineGoesNowhereAndTheLogSaysSo) {
  TempDir folder;
  const fs::path log = folder.path() / "quillet.log";
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  core::LogCapture capture;
  give_page_address_line(kLine, fd, {}, "none");
  ::close(fd);
  EXPECT_EQ(read_file(log), "");
  const std::vector<std::string> lines = capture.err_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("secret-token"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].rfind("[Startup] Cannot give the address of the pages", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace quillet::app
