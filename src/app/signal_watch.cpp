#include "app/signal_watch.h"

#include <signal.h>

#include <string>
#include <thread>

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

}  // namespace

void block_end_signals() {
  const sigset_t set = end_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void watch_end_signals(std::shared_ptr<shell::AppHandle> app, ShutdownSteps& steps) {
  const sigset_t set = end_signals();
  std::thread([app = std::move(app), &steps, set] {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) return;
    core::log_out(core::LogTag::none, "Ending on signal " + std::to_string(signal));
    const bool posted = app->post([app, &steps] {
      steps.run();
      app->request_exit(0);
    });
    if (!posted) app->request_exit(0);
  }).detach();
}

}  // namespace quillet::app
