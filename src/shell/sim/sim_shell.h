// The simulated shell: a RecordingApp as the application handle, windows made
// as plain state at their configured sizes, and its main loop run on the
// calling thread. It shows nothing; the program runs on it where no real shell
// is built in.
#pragma once

#include <memory>
#include <span>

#include "shell/shell.h"
#include "shell/sim/recording_app.h"

namespace quillet::shell::sim {

class SimShell final : public Shell {
 public:
  SimShell();
  explicit SimShell(std::shared_ptr<RecordingApp> app);

  std::shared_ptr<AppHandle> handle() override;
  core::Status create_windows(std::span<const WindowConfig> windows) override;
  void set_command_handler(CommandHandler handler) override;
  int run_main_loop() override;

  RecordingApp& app() { return *app_; }

 private:
  std::shared_ptr<RecordingApp> app_;
};

}  // namespace quillet::shell::sim
