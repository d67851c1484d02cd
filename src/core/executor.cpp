#include "core/executor.h"

#include <thread>

namespace quillet::core {

void ThreadExecutor::spawn(std::function<void()> work) {
  std::thread(std::move(work)).detach();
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
