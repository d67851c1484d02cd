// The end signals, each in a process of its own: the watcher takes the signal,
// the shutdown steps run on the main loop and the loop ends with 0, also when
// the signal is given to a thread that unblocked the end signals again (as
// WebKit's JavaScript threads do), where its default action would end the
// process at once.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/shutdown_steps.h"
#include "app/signal_watch.h"
#include "shell/sim/recording_app.h"

namespace quillet::app {
namespace {

// Ends with 0 when the loop ended with 0 after the steps ran.
[[noreturn]] void end_by(int signal, bool from_unblocking_thread) {
  block_end_signals();
  auto app = std::make_shared<shell::sim::RecordingApp>();
  static std::atomic<bool> stepped{false};
  auto* steps = new ShutdownSteps;  // lives until the process ends, as in the program
  steps->add("mark", [] { stepped = true; });
  watch_end_signals(app, *steps);
  if (from_unblocking_thread) {
    std::thread([signal] {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, signal);
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
      pthread_kill(pthread_self(), signal);
    }).join();
  } else {
    ::kill(::getpid(), signal);
  }
  const int code = app->main_loop().run();
  std::exit(code == 0 && stepped ? 0 : 1);
}

TEST(EndSignalTest, EachEndSignalEndsTheLoopCleanlyWhicheverThreadItIsGivenTo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool unblocking_thread : {false, true}) {
      SCOPED_TRACE(std::to_string(signal) +
                   (unblocking_thread ? " to a thread" : " to the process"));
      EXPECT_EXIT(end_by(signal, unblocking_thread), ::testing::ExitedWithCode(0), "");
    }
  }
}

}  // namespace
}  // namespace quillet::app
