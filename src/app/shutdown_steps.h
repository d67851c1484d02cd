// What the program puts right before it ends, after its main loop or on a
// signal: each module that changed something outside the process (the X11
// hook's grabs and recording, the clipboard, the system cursors) adds a step,
// and the steps run once, on the main thread, last added first.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quillet::app {

class ShutdownSteps {
 public:
  // Any thread; a step added after the steps ran never runs.
  void add(std::string name, std::function<void()> step);
  // Runs every step once, last added first; a step that throws is logged by its
  // name and the others still run. Later calls do nothing.
  void run();

 private:
  struct Step {
    std::string name;
    std::function<void()> run;
  };
  std::mutex mutex_;
  std::vector<Step> steps_;
  bool ran_ = false;
};

}  // namespace quillet::app
