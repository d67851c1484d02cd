/*
 * Starts programs through spawn_child, lets them go or collects what they write, and finds the
 * running executable's path. Detached programs and the folder opener share start_released, which
 * hands the child to a reaper and reports only a failed start. A captured run gives the child two
 * pipes, reads both to their end and only then waits for the exit status; waiting first could
 * hang, since a child blocked on a full pipe does not exit.
 */
#include "platform/posix/posix_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "core/files.h"
#include "platform/posix/child_process.h"

namespace quillet::platform::posix {
namespace {

class Pipe {
 public:
  Pipe() {
    // Close-on-exec keeps both ends out of programs other threads start meanwhile; a stray copy of
    // a write end would hold back the end of file that drain waits for.
    if (::pipe2(fds_.data(), O_CLOEXEC) != 0) fds_ = {-1, -1};
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool ok() const { return fds_[0] >= 0; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void close_read() { close_one(fds_[0]); }
  void close_write() { close_one(fds_[1]); }

 private:
  // The -1 makes a repeated close harmless: run_captured closes the write ends early, and by the
  // time the destructor runs the old number may belong to another descriptor.
  static void close_one(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  std::array<int, 2> fds_{};
};

SpawnRequest request_for(const std::filesystem::path& program, std::span<const std::string> args) {
  return SpawnRequest{.program = program.string(),
                      .search_path = true,
                      .arguments = std::vector<std::string>(args.begin(), args.end()),
                      .grouping = ChildGrouping::ours};
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Reads both pipes to their end.
void drain(int out_fd, int err_fd, CapturedOutput& output) {
  // Both pipes are polled together, because reading one to its end first could leave the child
  // stuck writing to the other.
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> targets{&output.out, &output.err};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // Any event leads to a read, not just POLLIN: a closed write end may report POLLHUP alone,
      // and the read then returns the 0 that ends this pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        targets[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll ignores negative descriptors, so an ended pipe no longer wakes the loop.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

SysStatus start_released(const SpawnRequest& request) {
  const SysResult<pid_t> pid = spawn_child(request);
  if (!pid.ok()) return pid.error();
  // The child is already running here, so failing to create the reaper thread does not count as a
  // failed start.
  try {
    reap_when_done(pid.value());
  } catch (const std::system_error&) {
    // Without a reaper the ended child stays a zombie until this process ends.
  }
  return {};
}

}  // namespace

std::filesystem::path replaced_executable(const std::filesystem::path& link) {
  // The kernel's mark on the link of an executable whose file was replaced
  // (an installed update renames the new program over it) or removed.
  constexpr std::string_view kDeleted = " (deleted)";
  const std::string text = link.string();
  if (!text.ends_with(kDeleted)) return link;
  std::filesystem::path file(text.substr(0, text.size() - kDeleted.size()));
  std::error_code error;
  // With "/opt/app (deleted)", "/opt/app" is returned if a regular file is there now; otherwise
  // the marked link comes back unchanged.
  return std::filesystem::is_regular_file(file, error) ? file : link;
}

SysResult<std::filesystem::path> PosixProcesses::current_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return errno_error(error.value());
  return replaced_executable(path);
}

SysStatus PosixProcesses::spawn_detached(const std::filesystem::path& program,
                                         std::span<const std::string> args) {
  return start_released(request_for(program, args));
}

SysResult<CapturedOutput> PosixProcesses::run_captured(const std::filesystem::path& program,
                                                       std::span<const std::string> args) {
  Pipe out;
  Pipe err;
  if (!out.ok() || !err.ok()) return errno_error(errno);
  SpawnRequest request = request_for(program, args);
  request.stdout_fd = out.write_end();
  request.stderr_fd = err.write_end();
  const SysResult<pid_t> pid = spawn_child(request);
  if (!pid.ok()) return pid.error();
  // While our own copies stay open, drain would never see the end of file.
  out.close_write();
  err.close_write();
  CapturedOutput output;
  drain(out.read_end(), err.read_end(), output);
  const int status = wait_for(pid.value());
  // A child that exits with 3 gives 3; one ended by a signal, or a failed wait, gives -1.
  output.exit_status = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

SysStatus PosixProcesses::open_folder(const std::filesystem::path& folder) {
  const std::string argument = folder.string();
  SpawnRequest request = request_for("xdg-open", std::span<const std::string>(&argument, 1));
  request.discard_output = true;
  return start_released(request);
}

}  // namespace quillet::platform::posix
