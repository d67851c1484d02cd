#include "core/executor.h"

#include <thread>

#include "core/stack_wipe.h"

namespace quillet::core {

// The thread's stack goes back to a cache for the next thread, as it is.
void ThreadExecutor::spawn(std::function<void()> work) {
  std::thread([work = std::move(work)] {
    work();
    wipe_stack_below();
  }).detach();
}

void SerialExecutor::spawn(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
}

bool SerialExecutor::run_one() {
  std::function<void()> work;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    work = std::move(queue_.front());
    queue_.pop_front();
  }
  work();
  return true;
}

std::size_t SerialExecutor::run_all() {
  std::size_t count = 0;
  while (run_one()) ++count;
  return count;
}

std::size_t SerialExecutor::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace quillet::core
