// The end signals, each in a process of its own: the watcher takes the signal,
// the shutdown steps run on the main loop and the loop ends with 0, also when
// the signal is given to a thread that unblocked the end signals again (as
// WebKit's JavaScript threads do), where its default action would end the
// process at once, and when it came while the program was still starting,
// before the loop was handed to the watcher.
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

// Gives the signal to a thread that unblocks it, as the kernel may.
void give_to_unblocking_thread(int signal) {
  std::thread([signal] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    pthread_kill(pthread_self(), signal);
  }).join();
}

struct Case {
  const char* name;
  bool to_unblocking_thread;
  // Before the loop is handed to the watcher, as while the program starts
  // its libraries.
  bool while_starting;
};

// Ends with 0 when the loop ended with 0 after the steps ran.
[[noreturn]] void end_by(int signal, const Case& given) {
  block_end_signals();
  const auto give = [&] {
    if (given.to_unblocking_thread) {
      give_to_unblocking_thread(signal);
    } else {
      ::kill(::getpid(), signal);
    }
  };
  if (given.while_starting) give();
  auto app = std::make_shared<shell::sim::RecordingApp>();
  static std::atomic<bool> stepped{false};
  auto* steps = new ShutdownSteps;  // lives until the process ends, as in the program
  steps->add("mark", [] { stepped = true; });
  watch_end_signals(app, *steps);
  if (!given.while_starting) give();
  const int code = app->main_loop().run();
  std::exit(code == 0 && stepped ? 0 : 1);
}

TEST(EndSignalTest, EachEndSignalEndsTheLoopCleanlyWhicheverThreadItIsGivenToAndWhenever) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const Case& given :
         {Case{"to the process", false, false}, Case{"to a thread that unblocked it", true, false},
          Case{"to the process while starting", false, true},
          Case{"to a thread that unblocked it while starting", true, true}}) {
      SCOPED_TRACE(std::to_string(signal) + " " + given.name);
      EXPECT_EXIT(end_by(signal, given), ::testing::ExitedWithCode(0), "");
    }
  }
}

}  // namespace
}  // namespace quillet::app
