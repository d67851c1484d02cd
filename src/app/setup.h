// The set-up that brings a built application to a running tray program, once,
// on the main thread, after the windows exist and before the main loop runs:
//   1. the platform line "[Startup] Running on <version>, build: <Some(n)|None>";
//   2. the legacy migration, when one is needed ("[Startup] " lines; a failure
//      is logged and start-up goes on);
//   3. the five entry stores, each loaded and checked in turn (snippets with
//      the settings, genius, power, unprotected passwords, templates); a store
//      whose lock a failing holder abandoned ends set-up with its prefix;
//   4. the keyboard-hook thread, started detached with its own copy of the
//      application handle;
//   5.-7. the tray icon with its menu, image and handlers (without a tray host
//      the program runs on and says so once);
//   8. closing the main window hides it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/legacy_migration.h"
#include "core/executor.h"
#include "shell/app_handle.h"

namespace quillet::commands {
class PlatformInfo;
}
namespace quillet::storage {
class Storage;
}

namespace quillet::app {

struct SetupParts {
  commands::PlatformInfo& platform;
  LegacyMigration migration;
  storage::Storage& storage;
  // Starts the hook thread: each piece of work it is given runs on a detached
  // thread of its own.
  core::Executor& hook_thread;
  // The hook thread's body, given its own copy of the application handle.
  std::function<void(std::shared_ptr<shell::AppHandle>)> keyboard_hook;
  // Where "icons/" is looked for.
  std::filesystem::path working_folder;
};

// How set-up failed. An error goes back to the shell, which reports
// "Failed to setup app: " and the text; a stop ends the program with the text
// as it is.
struct SetupFailure {
  enum class Kind { error, stop };
  Kind kind = Kind::error;
  std::string text{};
};

// None on success.
std::optional<SetupFailure> setup_app(const std::shared_ptr<shell::AppHandle>& app,
                                      SetupParts& parts);

// The main window's event handler: a close request is prevented and the window
// hidden (a failure to hide is ignored); other events pass untouched.
void hide_main_window_on_close(shell::AppHandle& app, shell::WindowEvent& event);

}  // namespace quillet::app
