// The worker pool: work runs on the pool's threads, several at once, and the
// pool's end waits for the work still queued.
#include "core/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillet::core {
namespace {

TEST(ThreadPoolTest, RunsWorkOnItsThreadsSideBySide) {
  std::mutex mutex;
  std::condition_variable changed;
  int waiting = 0;
  std::atomic<bool> off_caller{true};
  {
    ThreadPool pool(2);
    const std::thread::id caller = std::this_thread::get_id();
    for (int i = 0; i < 2; ++i) {
      pool.spawn([&] {
        if (std::this_thread::get_id() == caller) off_caller = false;
        // Each piece waits for the other: both must run at once.
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [&] { return waiting == 2; });
      });
    }
  }
  EXPECT_EQ(waiting, 2);
  EXPECT_TRUE(off_caller);
}

TEST(ThreadPoolTest, EndingThePoolFinishesTheQueuedWork) {
  std::atomic<int> done{0};
  {
    ThreadPool pool(1);
    for (int i = 0; i < 50; ++i) pool.spawn([&] { ++done; });
  }
  EXPECT_EQ(done, 50);
}

}  // namespace
}  // namespace quillet::core
