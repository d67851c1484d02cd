// A fixed set of worker threads that run queued work in queue order, for work
// that may wait a long time (network calls) without holding up its caller.
// Destroying the pool lets the workers finish the queued work, then joins them.
// What a piece of work left on its worker's stack is zeroed after it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/executor.h"

namespace quillet::core {

class ThreadPool final : public Executor {
 public:
  explicit ThreadPool(std::size_t workers);
  ~ThreadPool() override;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void spawn(std::function<void()> work) override;

 private:
  void work_loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace quillet::core
