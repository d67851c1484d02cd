// The program from start to end on the backends it is given: the instance
// check, the long-lived objects, the command dispatcher, the windows, the
// set-up and the main loop. It ends the process itself, since detached
// threads (the hook thread, workers) run until then: before ending it lets the
// saves under way finish.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/single_instance.h"

namespace quillet::core {
class Executor;
}
namespace quillet::platform {
class Desktop;
class Processes;
}  // namespace quillet::platform
namespace quillet::shell {
class Shell;
}

namespace quillet::app {

class ShutdownSteps;

struct Backends {
  shell::Shell& shell;
  platform::Desktop& desktop;
  platform::Processes& processes;
  // Where modules add what must be put right when the run ends.
  ShutdownSteps* shutdown = nullptr;
  // Restores the system cursors from a process of its own when a fatal signal
  // ends a run that replaced them; empty: a fatal signal leaves them to the
  // next start.
  std::vector<std::string> cursor_restorer{};
  // Where the typing engine starts its expansions, when the desktop has its
  // own executor for them (on X11 it holds the user's keys while their input
  // is on its way); none: the program's own.
  core::Executor* expansion_workers = nullptr;
  // Whether the desktop is the user's, whose typing the program sees.
  bool typing_active = true;
  // The X display's name; empty on the simulated desktop.
  std::string display{};
};

struct StartOptions {
  // The launch's arguments, the program's name left out.
  std::vector<std::string> args{};
  std::filesystem::path working_folder{};
  std::filesystem::path data_dir{};
  // Where the instance registration lives; none keeps no single instance.
  std::optional<InstancePaths> instance{};
};

// Exit codes: 0 after an exit request with 0 or a second launch handed over;
// 1 when set-up or the hand-over fails.
[[noreturn]] void run_application(Backends& backends, const StartOptions& options);

}  // namespace quillet::app
