#include "shell/main_loop.h"

#include <utility>

namespace quillet::shell {

// The condition is signalled under the lock: once the lock is let go, the
// loop may end and be destroyed by the thread that runs it.
bool MainLoop::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (exit_code_) return false;
  tasks_.push_back(std::move(task));
  changed_.notify_all();
  return true;
}

std::optional<std::function<void()>> MainLoop::next(bool wait) {
  std::unique_lock lock(mutex_);
  if (wait) changed_.wait(lock, [&] { return exit_code_ || !tasks_.empty(); });
  if (exit_code_ || tasks_.empty()) return std::nullopt;
  std::function<void()> task = std::move(tasks_.front());
  tasks_.pop_front();
  return task;
}

int MainLoop::run() {
  while (std::optional<std::function<void()>> task = next(true)) (*task)();
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(tasks_);
  return *exit_code_;
}

std::size_t MainLoop::run_pending() {
  std::size_t count = 0;
  while (std::optional<std::function<void()>> task = next(false)) {
    (*task)();
    ++count;
  }
  return count;
}

void MainLoop::request_exit(int code) {
  std::lock_guard lock(mutex_);
  if (exit_code_) return;
  exit_code_ = code;
  changed_.notify_all();
}

std::optional<int> MainLoop::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

}  // namespace quillet::shell
