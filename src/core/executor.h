// Starting detached workers.
//
// Code that starts background work takes an `Executor`. `ThreadExecutor` runs
// each piece of work on a new detached thread (and zeroes what the work left
// on its stack, see stack_wipe.h); `SerialExecutor` (for tests)
// only queues it, and the test runs it when it chooses, on its own thread, so
// that work using a VirtualClock runs instantly and can be checked step by step.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace quillet::core {

class Executor {
 public:
  virtual ~Executor() = default;
  virtual void spawn(std::function<void()> work) = 0;
};

class ThreadExecutor final : public Executor {
 public:
  void spawn(std::function<void()> work) override;
};

class SerialExecutor final : public Executor {
 public:
  void spawn(std::function<void()> work) override;

  // Runs the oldest queued work; false when nothing was queued.
  bool run_one();
  // Runs queued work, including work queued meanwhile, until none is left;
  // returns how many ran.
  std::size_t run_all();
  std::size_t pending() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace quillet::core
