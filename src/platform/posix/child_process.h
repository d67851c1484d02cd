// Starting programs as child processes with posix_spawn, never through a shell,
// and ending them.
//
// A child gets the arguments exactly as given, standard input from /dev/null,
// standard output and error ours or given (or /dev/null, for a program whose
// talk is not ours to log), no descriptor of ours beyond the standard three and
// those it is asked to inherit, default signal handling and an empty signal
// mask. It can run in a session of its own (a launched program that outlives
// us) or in a process group of its own (a program we end as a whole, helpers
// included), or stay in ours. A child can be made to get a signal when we end,
// however we end (the parent-death signal).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_error.h"

namespace quillet::platform::posix {

inline constexpr std::size_t kMaxInheritedFds = 8;

enum class ChildGrouping { own_session, own_group, ours };

struct SpawnRequest {
  // A path, or with `search_path` a bare name looked up in PATH.
  std::string program{};
  bool search_path = false;
  std::vector<std::string> arguments{};  // after the program name
  std::string working_dir{};             // empty: ours
  ChildGrouping grouping = ChildGrouping::own_session;
  // A descriptor to become the child's standard output or error; none keeps
  // ours, unless `discard_output` sends both to /dev/null.
  std::optional<int> stdout_fd{};
  std::optional<int> stderr_fd{};
  bool discard_output = false;
  // Descriptors the child gets as 3, 4, ... in this order (at most
  // kMaxInheritedFds of them); ours stay as they are.
  std::vector<int> inherited_fds{};
  // The signal the child gets from the kernel when the thread that started it
  // ends, or the whole process (also by SIGKILL); a child whose starter ended
  // before the signal was set ends at once. None: the child may outlive us.
  std::optional<int> parent_death_signal{};
};

// The error in the form the program's texts use, e.g.
// "No such file or directory (os error 2)".
SystemError errno_error(int code);

// The child's process id, or the errno of the failed start (an exec failure
// such as ENOENT, EACCES or ENOEXEC is reported here, not by the child).
SysResult<pid_t> spawn_child(const SpawnRequest& request);

// Waits for the child on a detached thread, so that it never lingers as a
// zombie, and hands its wait status to `on_exit` (when given) on that thread.
void reap_when_done(pid_t pid, std::function<void(int wait_status)> on_exit = {});

// Ends a child that leads its own process group, with every process of the
// group: after `grace` for it to end by itself, SIGTERM to the group, then
// after `term_wait` SIGKILL to the group (also to helpers left behind by a
// leader that did end); the leader is reaped before returning.
void end_process_group(pid_t leader, std::chrono::milliseconds grace,
                       std::chrono::milliseconds term_wait);

// Whether the child has ended (it stays reapable).
bool child_has_ended(pid_t pid);
// Waits up to `limit` for the child to end, without reaping it; whether it
// ended.
bool wait_for_child_end(pid_t pid, std::chrono::milliseconds limit);

}  // namespace quillet::platform::posix
