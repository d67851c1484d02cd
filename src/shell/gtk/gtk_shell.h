// The desktop shell: GTK3 windows with WebKitGTK views on an X11 display, all
// in one web process. Each window loads its page from the app's own URI
// scheme (the first window's first, the others once it has loaded), speaks
// the bridge over a script message handler (replies and events come back as
// JSON literals), and keeps to the app's origin. Dialogs are GTK's, addresses
// open with the desktop's handler, and the tray is an AppIndicator. Create it
// on the thread that runs the main loop; GTK must be usable there (see
// can_start).
#pragma once

#include <memory>
#include <span>
#include <string>

#include "shell/bridge/builtins.h"
#include "shell/shell.h"

namespace quillet::shell::gtk {

class GtkApp;

class GtkShell final : public Shell {
 public:
  // Opens the display; fails (with the reason) when GTK cannot start.
  static core::Result<std::unique_ptr<GtkShell>> start(bridge::BuiltinServices services);
  ~GtkShell() override;

  std::shared_ptr<AppHandle> handle() override;
  core::Status create_windows(std::span<const WindowConfig> windows) override;
  void set_command_handler(CommandHandler handler) override;
  int run_main_loop() override;

  // The handle with what only tests use (the tray's menu).
  GtkApp& app();

 private:
  struct Parts;
  explicit GtkShell(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace quillet::shell::gtk
