/*
 * Forwards the shell's calls to one shared RecordingApp, so a test holding the same pointer sees
 * the windows, the command handler and the main loop that the program uses.
 */
#include "shell/sim/sim_shell.h"

#include <utility>

namespace quillet::shell::sim {

SimShell::SimShell() : SimShell(std::make_shared<RecordingApp>()) {}

SimShell::SimShell(std::shared_ptr<RecordingApp> app) : app_(std::move(app)) {}

std::shared_ptr<AppHandle> SimShell::handle() {
  return app_;
}

core::Status SimShell::create_windows(std::span<const WindowConfig> windows) {
  for (const WindowConfig& window : windows) {
    // Only size and topmost come from the configuration; the window starts hidden.
    app_->add_window(window.label, WindowState{.size = {window.width, window.height},
                                               .always_on_top = window.always_on_top});
  }
  return {};
}

void SimShell::set_command_handler(CommandHandler handler) {
  app_->set_command_handler(std::move(handler));
}

int SimShell::run_main_loop() {
  return app_->main_loop().run();
}

}  // namespace quillet::shell::sim
