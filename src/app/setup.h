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
//   8. closing the main window hides it, or minimises it when the tray icon
//      does not show (main_window_close.h);
//   9. the line that says the program is ready: on which display, and
//      whether the tray icon shows.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/legacy_migration.h"
#include "app/main_window_close.h"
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
  // Told whether the tray icon shows; lives as long as the main window.
  MainWindowClose& main_window_close;
  // The X display's name; empty when the pages are served for a browser.
  std::string display{};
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

}  // namespace quillet::app
