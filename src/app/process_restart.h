// The pages' process restart (after an installed update). A request ends the
// main loop with code 0 and marks the run; once the run has shut down (its
// shutdown steps done, its saves held), `finish_run` lets go of the instance
// registration as the last step and starts the program's executable again with
// this launch's arguments, so the fresh run finds no instance in its way. A run
// that has already handed over to a fresh copy (a second launch) starts no
// other one.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "app/single_instance.h"
#include "shell/app_handle.h"

namespace quillet::platform {
class Processes;
}

namespace quillet::app {

class RestartRequest {
 public:
  // The application whose main loop a request ends.
  void attach(std::weak_ptr<shell::AppHandle> app);
  // Any thread. Marks the run and asks the main loop to end.
  void request();
  bool requested() const { return requested_.load(); }

 private:
  std::atomic<bool> requested_{false};
  std::mutex mutex_;
  std::weak_ptr<shell::AppHandle> app_;
};

// The one request of this process, which the pages' built-in command makes.
RestartRequest& process_restart();

struct EndOfRun {
  // The main loop's exit code.
  int loop_code = 0;
  bool restart_requested = false;
  // A second launch already started a fresh copy.
  bool handed_over = false;
};

struct RelaunchParts {
  platform::Processes& processes;
  // None when the run keeps no single instance.
  InstanceRegistration* registration = nullptr;
  std::span<const std::string> args{};
};

// The process's exit code: the loop's, or after a failed relaunch 1.
int finish_run(const EndOfRun& end, RelaunchParts& parts);

}  // namespace quillet::app
