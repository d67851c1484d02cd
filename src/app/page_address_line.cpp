#include "app/page_address_line.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "core/files.h"
#include "core/log.h"

namespace quillet::app {
namespace {

namespace fs = std::filesystem;

// A terminal, a pipe, or a socket whose other end is a process of this user
// (a parent that reads the output through one); not the journal's socket.
bool read_by_user_or_parent(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  if (::isatty(fd) == 1 || S_ISFIFO(info.st_mode)) return true;
  if (!S_ISSOCK(info.st_mode)) return false;
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

void give_page_address_line(std::string_view line, int output_fd, const fs::path& folder,
                            std::string_view display_key) {
  const std::string text = std::string(line) + "\n";
  if (read_by_user_or_parent(output_fd)) {
    (void)write_all(output_fd, text);
    return;
  }
  if (folder.empty()) {
    core::log_err(core::LogTag::startup,
                  "Cannot give the address of the pages: there is no instance folder to keep it "
                  "in, and it carries a token that the log must not hold");
    return;
  }
  const fs::path file = folder / ("quillet-" + std::string(display_key) + ".address");
  // A file left there keeps its mode through the write: a new one is made
  // for the user alone.
  std::error_code error;
  fs::remove(file, error);
  if (const core::Status written =
          core::write_file_atomic(file, text, core::FolderSync::now, core::Links::replace);
      !written.ok()) {
    core::log_err(core::LogTag::startup,
                  "Cannot give the address of the pages: " + written.error().text());
    return;
  }
  core::log_out(core::LogTag::startup,
                "The address of the pages is in " + core::escaped_for_log(file.string()) +
                    " (standard output reaches no terminal or pipe of this user's, and the address "
                    "carries a token that the log must not hold)");
}

}  // namespace quillet::app
