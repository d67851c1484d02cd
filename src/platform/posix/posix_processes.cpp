#include "platform/posix/posix_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "core/files.h"

extern char** environ;

namespace quillet::platform::posix {
namespace {

class Pipe {
 public:
  Pipe() {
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
  static void close_one(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  std::array<int, 2> fds_{};
};

class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
    // The child starts with no blocked signal, whatever the spawning thread
    // had blocked.
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }

  // Starts the program; an error code, or 0 with the child's id.
  int spawn(const std::filesystem::path& program, std::span<const std::string> args, pid_t& pid) {
    std::vector<std::string> owned;
    owned.reserve(args.size() + 1);
    owned.push_back(program.string());
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : owned) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return ::posix_spawnp(&pid, owned.front().c_str(), &actions_, &attributes_, argv.data(),
                          environ);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Reads both pipes to their end.
void drain(int out_fd, int err_fd, CapturedOutput& output) {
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
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        targets[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

SystemError errno_error(int code) {
  return SystemError{static_cast<std::uint32_t>(code), core::os_error(code).text()};
}

SysResult<std::filesystem::path> PosixProcesses::current_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return errno_error(error.value());
  return path;
}

SysStatus PosixProcesses::spawn_detached(const std::filesystem::path& program,
                                         std::span<const std::string> args) {
  SpawnSetup setup;
  pid_t pid = 0;
  if (const int error = setup.spawn(program, args, pid); error != 0) return errno_error(error);
  try {
    std::thread([pid] { (void)wait_for(pid); }).detach();
  } catch (const std::system_error&) {
    // Without a reaper the ended child stays a zombie until this process ends.
  }
  return {};
}

SysResult<CapturedOutput> PosixProcesses::run_captured(const std::filesystem::path& program,
                                                       std::span<const std::string> args) {
  Pipe out;
  Pipe err;
  if (!out.ok() || !err.ok()) return errno_error(errno);
  SpawnSetup setup;
  ::posix_spawn_file_actions_addopen(setup.actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(setup.actions(), out.write_end(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(setup.actions(), err.write_end(), STDERR_FILENO);
  pid_t pid = 0;
  if (const int error = setup.spawn(program, args, pid); error != 0) return errno_error(error);
  out.close_write();
  err.close_write();
  CapturedOutput output;
  drain(out.read_end(), err.read_end(), output);
  const int status = wait_for(pid);
  output.exit_status = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

SysStatus PosixProcesses::open_folder(const std::filesystem::path& folder) {
  const std::string argument = folder.string();
  return spawn_detached("xdg-open", std::span<const std::string>(&argument, 1));
}

}  // namespace quillet::platform::posix
