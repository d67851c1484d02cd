/*
 * Keeps one restore step and runs it from the terminate handler before aborting.
 */
#include "app/abnormal_exit.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <utility>

#include "core/log.h"

namespace quillet::app {
namespace {

std::function<void()>& restore_step() {
  static std::function<void()> step;
  return step;
}

std::atomic<bool> restoring{false};

[[noreturn]] void on_terminate() {
  // The flag is set before the step runs and stays set, so a terminate from inside it goes
  // straight to abort.
  if (!restoring.exchange(true)) {
    core::log_err(core::LogTag::none, "Ending on an unhandled exception");
    try {
      if (restore_step()) restore_step()();
    } catch (...) {
      core::log_err(core::LogTag::none, "Putting things right failed");
    }
  }
  std::abort();
}

}  // namespace

void on_uncaught_exception(std::function<void()> restore) {
  restore_step() = std::move(restore);
  std::set_terminate(on_terminate);
}

}  // namespace quillet::app
