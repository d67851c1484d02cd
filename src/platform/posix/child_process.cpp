/*
 * Starts child processes and waits for or ends them. spawn_child first copies the descriptors to
 * inherit out of the way, then takes the posix_spawn path, or fork and exec when a parent-death
 * signal is wanted. Both paths give the child the same layout: /dev/null at 0, the requested
 * outputs at 1 and 2, inherited descriptors from 3 up, and nothing else from 3 on after the exec.
 * The waiting functions look at a child without reaping it, which lets end_process_group signal
 * the group before it collects the leader.
 */
#include "platform/posix/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "core/descriptor.h"
#include "core/files.h"

extern char** environ;

namespace quillet::platform::posix {

// Takes the code as an argument because the posix_spawn family returns its error instead of
// setting errno.
SystemError errno_error(int code) {
  return SystemError{static_cast<std::uint32_t>(code), core::os_error(code).text()};
}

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
  // A copy would make two destructors release the same actions and attributes.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

// The pointers lead into the request's own strings, so the request must outlive the vector and
// stay unchanged. The two extra places are for the program name and the closing null.
std::vector<char*> argument_vector(const SpawnRequest& request) {
  std::vector<char*> argv;
  argv.reserve(request.arguments.size() + 2);
  argv.push_back(const_cast<char*>(request.program.c_str()));
  for (const auto& argument : request.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

SysResult<pid_t> spawn_directly(const SpawnRequest& request) {
  SpawnSetup setup;
  int rc = ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0 && request.discard_output && !request.stdout_fd) {
    rc = ::posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (rc == 0 && request.discard_output && !request.stderr_fd) {
    rc = ::posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (rc == 0 && request.stdout_fd) {
    rc = ::posix_spawn_file_actions_adddup2(&setup.actions, *request.stdout_fd, 1);
  }
  if (rc == 0 && request.stderr_fd) {
    rc = ::posix_spawn_file_actions_adddup2(&setup.actions, *request.stderr_fd, 2);
  }
  // The outputs were moved first because their sources may have numbers from 3 up, which the
  // inherited descriptors now take over.
  const int first_free = 3 + static_cast<int>(request.inherited_fds.size());
  for (std::size_t i = 0; rc == 0 && i < request.inherited_fds.size(); ++i) {
    rc = ::posix_spawn_file_actions_adddup2(&setup.actions, request.inherited_fds[i],
                                            3 + static_cast<int>(i));
  }
  // This must follow the moves: the copies made by spawn_child lie at first_free or above and are
  // closed here.
  if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, first_free);
  if (rc == 0 && !request.working_dir.empty()) {
    rc = ::posix_spawn_file_actions_addchdir_np(&setup.actions, request.working_dir.c_str());
  }
  if (rc != 0) return errno_error(rc);

  // Blocked and ignored signals survive an exec, so the child starts with an empty mask and
  // default actions. SIGKILL and SIGSTOP are left out because their actions cannot be changed.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (request.grouping == ChildGrouping::own_session) flags |= POSIX_SPAWN_SETSID;
  // The group id 0 set below counts only with this flag and makes the child the leader of a group
  // named by its own pid.
  if (request.grouping == ChildGrouping::own_group) flags |= POSIX_SPAWN_SETPGROUP;
  ::posix_spawnattr_setsigmask(&setup.attributes, &none);
  ::posix_spawnattr_setsigdefault(&setup.attributes, &all);
  ::posix_spawnattr_setpgroup(&setup.attributes, 0);
  ::posix_spawnattr_setflags(&setup.attributes, flags);

  std::vector<char*> argv = argument_vector(request);
  pid_t pid = 0;
  rc = request.search_path ? ::posix_spawnp(&pid, request.program.c_str(), &setup.actions,
                                            &setup.attributes, argv.data(), environ)
                           : ::posix_spawn(&pid, request.program.c_str(), &setup.actions,
                                           &setup.attributes, argv.data(), environ);
  if (rc != 0) return errno_error(rc);
  return pid;
}

// Makes `fd` the child's descriptor `target`, kept open across exec.
bool move_descriptor(int fd, int target) {
  // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
  // cleared by hand.
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  return ::dup2(fd, target) == target;
}

// In the forked child: hands errno to the parent and ends.
[[noreturn]] void report_failure(int report) {
  // Saved first, since the write may change errno. _exit skips the exit handlers and stdio buffers
  // copied from the parent.
  const int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

// In the forked child: only async-signal-safe calls. Reports a failure's
// errno through `report` (closed by the exec when it succeeds). The inherited
// descriptors lie above 3 + their count (see spawn_child), so none is
// overwritten before it is moved.
[[noreturn]] void become_child(const SpawnRequest& request, char* const* argv, pid_t parent,
                               int report) {
  const int first_free = 3 + static_cast<int>(request.inherited_fds.size());
  // Keeps the error pipe clear of the places filled below: with two inherited descriptors
  // first_free is 5, so a pipe at 4 moves to 5 or higher.
  if (report < first_free) report = ::fcntl(report, F_DUPFD_CLOEXEC, first_free);
  const auto fail = [report] { report_failure(report); };
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &default_action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  if (request.grouping == ChildGrouping::own_session && ::setsid() < 0) fail();
  if (request.grouping == ChildGrouping::own_group && ::setpgid(0, 0) != 0) fail();
  // The signal covers only a parent that ends after this call, so the parent check has to come
  // after it. Callers must have set parent_death_signal.
  if (::prctl(PR_SET_PDEATHSIG, *request.parent_death_signal) != 0) fail();
  if (::getppid() != parent) ::_exit(127);  // the starter has already gone
  const int null = ::open("/dev/null", O_RDONLY);
  if (null < 0 || !move_descriptor(null, 0)) fail();
  if (request.discard_output && !(request.stdout_fd && request.stderr_fd)) {
    const int sink = ::open("/dev/null", O_WRONLY);
    if (sink < 0) fail();
    if (!request.stdout_fd && !move_descriptor(sink, 1)) fail();
    if (!request.stderr_fd && !move_descriptor(sink, 2)) fail();
  }
  if (request.stdout_fd && !move_descriptor(*request.stdout_fd, 1)) fail();
  if (request.stderr_fd && !move_descriptor(*request.stderr_fd, 2)) fail();
  for (std::size_t i = 0; i < request.inherited_fds.size(); ++i) {
    if (!move_descriptor(request.inherited_fds[i], 3 + static_cast<int>(i))) fail();
  }
  // Closes everything from first_free up except the error pipe, which a failed exec still needs.
  // With first_free 3 and the pipe at 7, that is 3 to 6, then 8 and up; with the pipe at 3 the
  // lower range is empty and skipped.
  if (report > first_free) {
    ::close_range(static_cast<unsigned>(first_free), static_cast<unsigned>(report) - 1, 0);
  }
  ::close_range(static_cast<unsigned>(report) + 1, ~0u, 0);
  // Comes before the exec, so a relative program path is resolved from the new directory.
  if (!request.working_dir.empty() && ::chdir(request.working_dir.c_str()) != 0) fail();
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (request.search_path) {
    ::execvp(argv[0], argv);
  } else {
    ::execve(argv[0], argv, environ);
  }
  report_failure(report);
}

// posix_spawn cannot set the parent-death signal: fork, set it, exec.
SysResult<pid_t> spawn_with_parent_death(const SpawnRequest& request) {
  // Built before the fork: in the child, allocating could hang on a lock that another thread held
  // at the fork.
  std::vector<char*> argv = argument_vector(request);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno_error(errno);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) become_child(request, argv.data(), parent, report[1]);
  // Saved before close can change it. The parent must close its write end, or the read below would
  // never see the end of the pipe.
  const int fork_error = errno;
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return errno_error(fork_error);
  }
  int child_error = 0;
  ssize_t n;
  while ((n = ::read(report[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n != sizeof child_error) return pid;  // closed by a successful exec
  // The caller gets no pid for a child that failed to start, so it is reaped here and leaves no
  // zombie.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return errno_error(child_error);
}

}  // namespace

SysResult<pid_t> spawn_child(const SpawnRequest& request) {
  if (request.inherited_fds.empty()) {
    return request.parent_death_signal ? spawn_with_parent_death(request) : spawn_directly(request);
  }
  if (request.inherited_fds.size() > kMaxInheritedFds) return errno_error(EINVAL);
  // The child's copies of the descriptors to inherit are made above the
  // places they go to, so that moving one there never overwrites another.
  SpawnRequest moved = request;
  // Holds the copies until the spawn call is done, as the request carries only their numbers. For
  // inherited 4 and 3, moving 4 to 3 directly would destroy the second one; copies at 5 and 6 go
  // to 3 and 4 unharmed.
  std::vector<core::Descriptor> copies;
  const int first_free = 3 + static_cast<int>(request.inherited_fds.size());
  for (int& fd : moved.inherited_fds) {
    core::Descriptor copy(::fcntl(fd, F_DUPFD_CLOEXEC, first_free));
    if (!copy.valid()) return errno_error(errno);
    fd = copy.get();
    copies.push_back(std::move(copy));
  }
  return moved.parent_death_signal ? spawn_with_parent_death(moved) : spawn_directly(moved);
}

void reap_when_done(pid_t pid, std::function<void(int wait_status)> on_exit) {
  // The callback runs on this detached thread, so what it captures must still be alive then. It
  // gets the raw wait status, and is not called when waitpid fails, as when the child was reaped
  // elsewhere.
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
  // WNOWAIT leaves the child to be reaped later. While it still runs, WNOHANG makes the call
  // succeed with si_pid 0, so the pid comparison below gives false.
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;  // not our child (any more): nothing left to wait for
  }
  return info.si_pid == pid;
}

bool wait_for_child_end(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The child is checked before the deadline, so a limit of zero still makes one check.
  while (!child_has_ended(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The leader must be a child that leads its own group, since the negative pid addresses the whole
// group. SIGKILL is sent even when the leader ended in time, to reach members that outlived it.
void end_process_group(pid_t leader, std::chrono::milliseconds grace,
                       std::chrono::milliseconds term_wait) {
  if (!wait_for_child_end(leader, grace)) {
    ::kill(-leader, SIGTERM);
    wait_for_child_end(leader, term_wait);
  }
  // The leader is not reaped yet, so the group id cannot have been reused.
  ::kill(-leader, SIGKILL);
  while (::waitpid(leader, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace quillet::platform::posix
