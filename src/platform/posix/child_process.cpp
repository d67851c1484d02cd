#include "platform/posix/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "core/files.h"

extern char** environ;

namespace quillet::platform::posix {
namespace {

// The spawn attributes and file actions, released in every case.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

}  // namespace

SystemError errno_error(int code) {
  return SystemError{static_cast<std::uint32_t>(code), core::os_error(code).text()};
}

SysResult<pid_t> spawn_child(const SpawnRequest& request) {
  SpawnSetup setup;
  int rc = ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0 && request.stdout_fd) {
    rc = ::posix_spawn_file_actions_adddup2(&setup.actions, *request.stdout_fd, 1);
  }
  if (rc == 0 && request.stderr_fd) {
    rc = ::posix_spawn_file_actions_adddup2(&setup.actions, *request.stderr_fd, 2);
  }
  if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  if (rc == 0 && !request.working_dir.empty()) {
    rc = ::posix_spawn_file_actions_addchdir_np(&setup.actions, request.working_dir.c_str());
  }
  if (rc != 0) return errno_error(rc);

  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (request.grouping == ChildGrouping::own_session) flags |= POSIX_SPAWN_SETSID;
  if (request.grouping == ChildGrouping::own_group) flags |= POSIX_SPAWN_SETPGROUP;
  ::posix_spawnattr_setsigmask(&setup.attributes, &none);
  ::posix_spawnattr_setsigdefault(&setup.attributes, &all);
  ::posix_spawnattr_setpgroup(&setup.attributes, 0);
  ::posix_spawnattr_setflags(&setup.attributes, flags);

  std::vector<char*> argv;
  argv.reserve(request.arguments.size() + 2);
  argv.push_back(const_cast<char*>(request.program.c_str()));
  for (const auto& argument : request.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  rc = request.search_path ? ::posix_spawnp(&pid, request.program.c_str(), &setup.actions,
                                            &setup.attributes, argv.data(), environ)
                           : ::posix_spawn(&pid, request.program.c_str(), &setup.actions,
                                           &setup.attributes, argv.data(), environ);
  if (rc != 0) return errno_error(rc);
  return pid;
}

void reap_when_done(pid_t pid, std::function<void(int wait_status)> on_exit) {
  std::thread([pid, on_exit = std::move(on_exit)] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return;
    }
    if (on_exit) on_exit(status);
  }).detach();
}

bool child_has_ended(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;  // not our child (any more): nothing left to wait for
  }
  return info.si_pid == pid;
}

void end_process_group(pid_t leader, std::chrono::milliseconds grace,
                       std::chrono::milliseconds term_wait) {
  const auto ended_within = [leader](std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!child_has_ended(leader)) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  };
  if (!ended_within(grace)) {
    ::kill(-leader, SIGTERM);
    ended_within(term_wait);
  }
  // The leader is not reaped yet, so the group id cannot have been reused.
  ::kill(-leader, SIGKILL);
  while (::waitpid(leader, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace quillet::platform::posix
