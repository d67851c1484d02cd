/*
 * Checks the two ways of running spawned work. The serial executor only queues, and runs tasks on
 * the calling thread when asked, so a test controls the order; the threaded one starts them
 * without holding up the caller.
 */
#include "core/executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"

namespace quillet::core {
namespace {

using namespace std::chrono_literals;

TEST(SerialExecutor, QueuesUntilRunAndRunsInOrder) {
  SerialExecutor executor;
  VirtualClock clock(UtcTime{});
  std::vector<std::string> steps;
  executor.spawn([&] {
    clock.sleep(20ms);
    steps.push_back("backspaces");
    clock.sleep(10ms);
    steps.push_back("paste");
    // Spawned from inside a running task, this joins the end of the queue, behind "second", which
    // was already waiting.
    executor.spawn([&] { steps.push_back("follow-up"); });
  });
  executor.spawn([&] { steps.push_back("second"); });
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(executor.pending(), 2u);

  EXPECT_TRUE(executor.run_one());
  EXPECT_EQ(steps, (std::vector<std::string>{"backspaces", "paste"}));
  // The virtual clock adds up the sleeps, 20 + 10 ms, without real waiting.
  EXPECT_EQ(clock.slept(), 30ms);
  EXPECT_EQ(executor.run_all(), 2u);
  EXPECT_EQ(steps, (std::vector<std::string>{"backspaces", "paste", "second", "follow-up"}));
  EXPECT_FALSE(executor.run_one());
  EXPECT_EQ(executor.run_all(), 0u);
}

TEST(ThreadExecutor, RunsWorkWithoutWaiting) {
  ThreadExecutor executor;
  std::atomic<int> done = 0;
  std::atomic<bool> release = false;
  for (int i = 0; i < 4; ++i) {
    executor.spawn([&] {
      while (!release) std::this_thread::sleep_for(1ms);
      ++done;
    });
  }
  // spawn returned although every worker is still waiting
  EXPECT_EQ(done, 0);
  release = true;
  // The deadline turns a task that never runs into a failed check instead of an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (done < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(done, 4);
}

}  // namespace
}  // namespace quillet::core
