/*
 * Workers sleep on one condition variable and take work from a queue guarded by one mutex; `spawn`
 * adds work, and the destructor sets the flag that lets them leave.
 */
#include "core/thread_pool.h"

#include <utility>

#include "core/stack_wipe.h"

namespace quillet::core {

ThreadPool::ThreadPool(std::size_t workers) {
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work_loop(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ThreadPool::spawn(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  changed_.notify_one();
}

void ThreadPool::work_loop() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // The queue is empty here only when stopping, so work already queued still runs before the
      // workers end.
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
    wipe_stack_below();
  }
}

}  // namespace quillet::core
