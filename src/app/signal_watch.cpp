#include "app/signal_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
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

// The pipe through which the end signals' handler hands a signal to the
// watching thread; set once before the handler is installed.
struct EndPipe {
  int read_end = -1;
  int write_end = -1;
};

EndPipe& end_pipe() {
  static EndPipe pipe;
  return pipe;
}

void on_end_signal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  (void)!::write(end_pipe().write_end, &number, 1);
  errno = saved;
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
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);  // the handler never waits
  end_pipe() = {ends[0], ends[1]};
  struct sigaction action {};
  action.sa_handler = on_end_signal;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void watch_end_signals(std::shared_ptr<shell::AppHandle> app, ShutdownSteps& steps) {
  const sigset_t set = end_signals();
  std::thread([app = std::move(app), &steps, set] {
    int signal = 0;
    if (end_pipe().read_end < 0) {
      // No pipe, so no handler: the signals wait, blocked, for this thread.
      if (sigwait(&set, &signal) != 0) return;
    } else {
      // Signals that came before are pending: they reach the handler now.
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
      unsigned char number = 0;
      ssize_t got = 0;
      do {
        got = ::read(end_pipe().read_end, &number, 1);
      } while (got < 0 && errno == EINTR);
      if (got != 1) return;
      signal = number;
    }
    core::log_out(core::LogTag::none, "Ending on signal " + std::to_string(signal));
    const bool posted = app->post([app, &steps] {
      steps.run();
      app->request_exit(0);
    });
    if (!posted) app->request_exit(0);
  }).detach();
}

}  // namespace quillet::app
