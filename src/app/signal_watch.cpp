#include "app/signal_watch.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "core/log.h"

namespace quillet::app {
namespace {

sigset_t end_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// The thread that waits for the end signals; set before the handler below is
// installed, never changed after.
pthread_t& end_watcher() {
  static pthread_t watcher{};
  return watcher;
}

// A thread that a library started with the end signals unblocked (WebKit's
// JavaScript threads do) may be handed one by the kernel; there it comes here,
// instead of ending the process by its default action, and goes on to the
// watcher, which has it blocked and waits for it.
void forward_end_signal(int signal) {
  const int saved = errno;
  ::pthread_kill(end_watcher(), signal);
  errno = saved;
}

// What the watcher ends once it has taken a signal: set when the loop exists.
struct EndWatch {
  std::mutex mutex;
  std::shared_ptr<shell::AppHandle> app;
  ShutdownSteps* steps = nullptr;
  bool taken = false;
};

EndWatch& end_watch() {
  static EndWatch* watch = new EndWatch;  // lives until the process ends
  return *watch;
}

// The shutdown steps run on the loop, then the loop ends with 0.
void end_loop(std::shared_ptr<shell::AppHandle> app, ShutdownSteps& steps) {
  const bool posted = app->post([app, &steps] {
    steps.run();
    app->request_exit(0);
  });
  if (!posted) app->request_exit(0);
}

constexpr std::array<int, 5> kFatalSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Read by the handler only; set once before it is installed.
struct FatalWatch {
  const std::atomic<bool>* flag = nullptr;
  std::vector<std::string> restorer;
  std::vector<char*> argv;
  std::array<struct sigaction, kFatalSignals.size()> previous{};
  std::atomic<bool> restorer_started{false};
};

FatalWatch& fatal_watch() {
  static FatalWatch* watch = new FatalWatch;  // lives until the process ends
  return *watch;
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
  FatalWatch& watch = fatal_watch();
  if (watch.argv[0] && watch.flag->load() && !watch.restorer_started.exchange(true)) {
    if (::_Fork() == 0) {
      ::execve(watch.argv[0], watch.argv.data(), environ);
      ::_exit(127);
    }
  }
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (kFatalSignals[i] == signal) ::sigaction(signal, &watch.previous[i], nullptr);
  }
  // A fault happens again when the handler returns; a sent signal is sent again
  // (it waits, blocked, until the handler returns).
  if (info->si_code <= 0) ::raise(signal);
}

}  // namespace

void watch_fatal_signals(const std::atomic<bool>& flag, std::vector<std::string> restorer) {
  FatalWatch& watch = fatal_watch();
  watch.flag = &flag;
  watch.restorer = std::move(restorer);
  for (std::string& part : watch.restorer) watch.argv.push_back(part.data());
  watch.argv.push_back(nullptr);
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    ::sigaction(kFatalSignals[i], &action, &watch.previous[i]);
  }
}

void block_end_signals() {
  const sigset_t set = end_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread watcher([set] {
    // Runs until the process ends, so that a forwarded signal always finds it;
    // signals after the first change nothing.
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) continue;
      EndWatch& watch = end_watch();
      std::shared_ptr<shell::AppHandle> app;
      ShutdownSteps* steps = nullptr;
      {
        const std::lock_guard lock(watch.mutex);
        if (watch.taken) continue;
        watch.taken = true;
        app = watch.app;
        steps = watch.steps;
      }
      core::log_out(core::LogTag::none, "Ending on signal " + std::to_string(signal));
      if (app) end_loop(app, *steps);
    }
  });
  end_watcher() = watcher.native_handle();
  watcher.detach();

  struct sigaction action {};
  action.sa_handler = forward_end_signal;
  action.sa_mask = set;
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void watch_end_signals(std::shared_ptr<shell::AppHandle> app, ShutdownSteps& steps) {
  EndWatch& watch = end_watch();
  bool taken = false;
  {
    const std::lock_guard lock(watch.mutex);
    watch.app = app;
    watch.steps = &steps;
    taken = watch.taken;
  }
  if (taken) end_loop(std::move(app), steps);
}

}  // namespace quillet::app
