// A main loop for shells that have none of their own: tasks posted from any
// thread run one at a time, in posting order, on the thread that runs the loop,
// until an exit is requested. Tests drive it without blocking (run_pending).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace quillet::shell {

class MainLoop {
 public:
  // Queues the task; false (the task is dropped) once an exit was requested.
  bool post(std::function<void()> task);
  // Runs tasks on the calling thread until an exit is requested; returns the
  // exit code. Tasks still queued then are dropped.
  int run();
  // Runs the tasks queued now and those they queue, without waiting for more;
  // returns how many ran.
  std::size_t run_pending();
  // Ends the loop with the code; the first request wins. Any thread.
  void request_exit(int code);
  // The requested exit code, none while the loop may still run.
  std::optional<int> exit_code() const;

 private:
  std::optional<std::function<void()>> next(bool wait);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  std::optional<int> exit_code_;
};

}  // namespace quillet::shell
