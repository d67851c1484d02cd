// The main of every test program: GoogleTest's, with a watchdog. ctest ends a
// test that runs past its time limit without a word about what it waited for,
// and leaves its programs running. When QUILLET_TEST_TIME_LIMIT (seconds, set
// by ctest a little under its own limit) passes in one test, the watchdog names
// the test, prints the stack of the thread that runs it (so the wait that did
// not end shows) and ends the program with a failure; the programs it started
// end with it (child_process.h).
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <execinfo.h>
#include <mutex>
#include <string>
#include <thread>

extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace {

void write_text(const char* text) {
  for (std::size_t left = std::char_traits<char>::length(text); left > 0;) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

// On the test's own thread: its stack, then the end of the program.
void print_stack_and_end(int) {
  write_text("[watchdog] the stack of the test's thread:\n");
  if (__sanitizer_print_stack_trace) {
    __sanitizer_print_stack_trace();
  } else {
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
  }
  _exit(1);
}

// What the listener and the watchdog's thread share; never freed, since the
// thread waits on it until the program ends.
struct Watch {
  std::chrono::seconds limit{};
  pthread_t test_thread{};
  std::mutex mutex;
  std::condition_variable changed;
  std::string name;
  std::chrono::steady_clock::time_point deadline{};
  bool running = false;
  unsigned started = 0;
};

Watch* watch_state = nullptr;

void watch(Watch& w) {
  std::unique_lock lock(w.mutex);
  while (true) {
    w.changed.wait(lock, [&] { return w.running; });
    const unsigned test = w.started;
    if (w.changed.wait_until(lock, w.deadline, [&] { return !w.running || w.started != test; })) {
      continue;
    }
    const std::string message = "[watchdog] " + w.name + " did not end within " +
                                std::to_string(w.limit.count()) +
                                " s: a wait in it has no deadline, or its deadlines add up to more "
                                "than the test's time limit\n";
    write_text(message.c_str());
    pthread_kill(w.test_thread, SIGUSR2);
    // The thread may be where no signal reaches it.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    _exit(1);
  }
}

class Watchdog : public ::testing::EmptyTestEventListener {
 public:
  explicit Watchdog(std::chrono::seconds limit) {
    watch_state = new Watch();
    watch_state->limit = limit;
    watch_state->test_thread = pthread_self();
    std::signal(SIGUSR2, print_stack_and_end);
    std::thread([w = watch_state] { watch(*w); }).detach();
  }

  void OnTestStart(const ::testing::TestInfo& test) override {
    std::lock_guard lock(watch_state->mutex);
    watch_state->name = std::string(test.test_suite_name()) + "." + test.name();
    watch_state->deadline = std::chrono::steady_clock::now() + watch_state->limit;
    watch_state->running = true;
    ++watch_state->started;
    watch_state->changed.notify_all();
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard lock(watch_state->mutex);
    watch_state->running = false;
    watch_state->changed.notify_all();
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (const char* limit = std::getenv("QUILLET_TEST_TIME_LIMIT")) {
    const long seconds = std::strtol(limit, nullptr, 10);
    if (seconds > 0) {
      ::testing::UnitTest::GetInstance()->listeners().Append(
          new Watchdog(std::chrono::seconds(seconds)));
    }
  }
  return RUN_ALL_TESTS();
}
