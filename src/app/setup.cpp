/*
 * Runs start-up as one straight sequence in which a failure, other than the migration's, returns
 * at once, so later steps can rely on the earlier ones. Migration comes before the stores open, so
 * the converted data is in place when they load; the hook thread starts only once they are open. A
 * failed store or tray call is reported as an error, while a failed thread start, image or window
 * lookup is a stop. The tray's outcome is kept to the end, because closing the window and the
 * ready line both depend on it.
 */
#include "app/setup.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "app/tray.h"
#include "app/tray_image.h"
#include "commands/platform_info.h"
#include "core/log.h"
#include "storage/storage.h"

namespace quillet::app {
namespace {

using core::LogTag;

void log_platform(commands::PlatformInfo& platform) {
  core::log_out(LogTag::startup, "Running on " + platform.running_on());
}

void migrate_legacy_profiles(LegacyMigration& migration) {
  // An empty needed function counts as no migration, so the caller may leave it unset.
  if (!migration.needed || !migration.needed()) return;
  core::log_out(LogTag::startup, "Migration needed - converting from profiles to single-user data");
  core::Result<MigrationResult> result = migration.migrate();
  if (!result) {
    core::log_err(LogTag::startup, "Migration failed: " + result.error().text());
    return;
  }
  if (result->left_behind.empty()) {
    core::log_out(LogTag::startup, "Migration successful!");
  } else {
    core::log_err(LogTag::startup,
                  "Migration finished, but " + std::to_string(result->left_behind.size()) +
                      " items were not carried over; the [Migration] lines name them and where "
                      "they are kept");
  }
  core::log_out(LogTag::startup,
                "Migrated " + std::to_string(result->profiles.size()) + " profiles");
  core::log_out(LogTag::startup, "Total items: " + std::to_string(result->snippets) +
                                     " snippets, " + std::to_string(result->genius_snippets) +
                                     " genius, " + std::to_string(result->power_snippets) +
                                     " power, " + std::to_string(result->passwords) +
                                     " passwords, " + std::to_string(result->templates) +
                                     " templates");
}

// Stops at the first store that fails and returns its status; the stores after it are then not
// initialised.
core::Status open_stores(storage::Storage& storage) {
  if (core::Status s = storage.init_storage(); !s) return s;
  if (core::Status s = storage.init_genius_storage(); !s) return s;
  if (core::Status s = storage.init_power_storage(); !s) return s;
  if (core::Status s = storage.init_unprotected_passwords_storage(); !s) return s;
  return storage.init_templates_storage();
}

std::string ready_line(const std::string& display, shell::TrayPresence tray) {
  if (display.empty()) {
    return "Ready without a display: the pages are served for a browser (the QUILLET_UI line "
           "gives the address)";
  }
  return "Ready on the X display \"" + core::escaped_for_log(display) + "\": " +
         (tray == shell::TrayPresence::shown
              ? "tray icon shown"
              : "no tray icon (no StatusNotifier host or system tray runs)");
}

SetupFailure error(std::string text) {
  return {SetupFailure::Kind::error, std::move(text)};
}
SetupFailure stop(std::string text) {
  return {SetupFailure::Kind::stop, std::move(text)};
}

}  // namespace

std::optional<SetupFailure> setup_app(const std::shared_ptr<shell::AppHandle>& app,
                                      SetupParts& parts) {
  log_platform(parts.platform);
  migrate_legacy_profiles(parts.migration);
  if (core::Status opened = open_stores(parts.storage); !opened) {
    return error(opened.error().text());
  }

  try {
    // The closure owns copies of the body and the handle, since the work outlives this call; it is
    // mutable so that its handle can be moved into the body. With an empty body the work ends at
    // once.
    parts.hook_thread.spawn([body = parts.keyboard_hook, app]() mutable {
      if (body) body(std::move(app));
    });
  } catch (const std::system_error& failure) {
    return stop(std::string("Failed to start the keyboard hook thread: ") + failure.what());
  }

  core::Result<shell::RgbaImage> image = load_tray_image(parts.working_folder);
  if (!image) return stop(image.error().text());
  core::Result<shell::TrayPresence> tray = app->set_tray(make_tray_icon(app, std::move(*image)));
  if (!tray) return error(tray.error().text());
  if (*tray == shell::TrayPresence::no_tray_host) {
    core::log_err(LogTag::startup,
                  "No system tray found: Quillet keeps running without its tray icon");
  }
  // Set before the close handler is installed, so the handler cannot run with an unknown tray
  // state.
  parts.main_window_close.set_tray_shown(*tray == shell::TrayPresence::shown);

  const std::shared_ptr<shell::AppWindow> main = app->window("main");
  if (!main) return stop("Main window not found");
  // The handler holds the handle weakly, so that the window does not keep the application handle
  // alive; once the handle is gone the event is left untouched.
  main->on_window_event([weak = std::weak_ptr<shell::AppHandle>(app),
                         &close = parts.main_window_close](shell::WindowEvent& event) {
    if (const std::shared_ptr<shell::AppHandle> handle = weak.lock()) {
      close.on_window_event(*handle, event);
    }
  });
  core::log_out(LogTag::startup, ready_line(parts.display, *tray));
  return std::nullopt;
}

}  // namespace quillet::app
