// Typing on a busy machine: the program gets too little of its processor to
// take each key as it comes, so the recording hands it presses typed 80 ms
// apart a few milliseconds apart. The repeat filter measures the gap between
// the events' own times: the second "x" of "xxbtw " is no auto-repeat (which
// would have cleared the typed word, so that "btw " fired inside it). The
// program shares one processor with busy threads, at the lowest priority;
// the X server and xdotool keep theirs, so the keys' times stay true.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

// Busy threads on one processor while they live.
class BusyProcessor {
 public:
  BusyProcessor(int processor, int threads) {
    for (int i = 0; i < threads; ++i) {
      threads_.emplace_back([this, processor] {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(processor, &set);
        pthread_setaffinity_np(pthread_self(), sizeof set, &set);
        volatile std::uint64_t spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
      });
    }
  }
  ~BusyProcessor() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Puts every thread of the process (and those it starts later) on the
// processor, at the lowest priority.
bool crowd_onto(pid_t pid, int processor) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  bool all = true;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    const pid_t tid = std::stoi(task.path().filename().string());
    all = sched_setaffinity(tid, sizeof set, &set) == 0 && all;
    all = setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 19) == 0 && all;
  }
  return all;
}

using X11BusyMachineTest = X11QuilletTest;

TEST_F(X11BusyMachineTest, ARepeatedLetterTypedAtUsersPaceIsNoAutoRepeat) {
  quillet_.add_snippet("btw", "by the way");
  start();
  const int processor = static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) - 1;
  ASSERT_TRUE(crowd_onto(quillet_.pid(), processor));
  {
    const BusyProcessor busy(processor, 4);
    // xdotool's delay passes twice per key, half of it between a key's press
    // and its release: presses 80 ms apart.
    for (int word = 0; word < 5; ++word) type("xxbtw ", 160);
  }
  EXPECT_EQ(client_->wait_for_text("xxbtw xxbtw xxbtw xxbtw xxbtw "),
            "xxbtw xxbtw xxbtw xxbtw xxbtw ")
      << quillet_.output(std::chrono::milliseconds(0));
}

}  // namespace
}  // namespace quillet::testing_support
