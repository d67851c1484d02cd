// The main loop: tasks from other threads run in order on the loop's thread,
// the exit request ends it with its code, and posts after the end are refused.
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quillet::shell {
namespace {

TEST(MainLoopTest, RunsPostedTasksInOrderOnItsThreadUntilExit) {
  MainLoop loop;
  std::vector<int> ran;
  std::thread::id loop_thread;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(loop.post([&, i] {
        loop_thread = std::this_thread::get_id();
        ran.push_back(i);
      }));
    }
    loop.post([&] { loop.request_exit(3); });
  });
  EXPECT_EQ(loop.run(), 3);
  poster.join();
  EXPECT_EQ(loop_thread, std::this_thread::get_id());
  ASSERT_EQ(ran.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
}

TEST(MainLoopTest, TheFirstExitCodeWinsAndLaterPostsAreRefused) {
  MainLoop loop;
  int ran = 0;
  // Tasks still queued when the exit is requested never run.
  loop.post([&] { ++ran; });
  loop.post([&] { loop.request_exit(0); });
  loop.request_exit(7);
  EXPECT_EQ(loop.exit_code(), 7);
  EXPECT_EQ(loop.run(), 7);
  EXPECT_EQ(ran, 0);
  EXPECT_FALSE(loop.post([&] { ++ran; }));
}

TEST(MainLoopTest, RunPendingRunsWhatIsQueuedAndWhatThatQueues) {
  MainLoop loop;
  std::vector<int> ran;
  loop.post([&] {
    ran.push_back(1);
    loop.post([&] { ran.push_back(3); });
  });
  loop.post([&] { ran.push_back(2); });
  EXPECT_EQ(loop.run_pending(), 3u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(loop.run_pending(), 0u);
  EXPECT_EQ(loop.exit_code(), std::nullopt);
}

}  // namespace
}  // namespace quillet::shell
