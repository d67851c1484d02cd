/*
 * Takes the list out under the mutex and runs it unlocked, so a step may itself call add or run
 * without deadlock: both then find ran_ set and change nothing.
 */
#include "app/shutdown_steps.h"

#include <exception>
#include <utility>

#include "core/log.h"

namespace quillet::app {

void ShutdownSteps::add(std::string name, std::function<void()> step) {
  std::lock_guard lock(mutex_);
  if (!ran_) steps_.push_back(Step{std::move(name), std::move(step)});
}

void ShutdownSteps::run() {
  std::vector<Step> steps;
  {
    std::lock_guard lock(mutex_);
    if (ran_) return;
    ran_ = true;
    steps.swap(steps_);
  }
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    try {
      step->run();
    } catch (const std::exception&) {
      core::log_err(core::LogTag::none, "Shutdown step failed: " + step->name);
    }
  }
}

}  // namespace quillet::app
