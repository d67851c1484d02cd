/*
 * Starts the GTK shell and ties the program's services to it in two steps: the built-ins go in at
 * the start, the rest is attached once the shell exists.
 */
#include "app/display_shell.h"

#include "app/shell_services.h"
#include "core/log.h"
#include "shell/gtk/gtk_shell.h"

namespace quillet::app {

std::unique_ptr<shell::Shell> display_shell() {
  const ShellServices services = shell_services();
  core::Result<std::unique_ptr<shell::gtk::GtkShell>> shell =
      shell::gtk::GtkShell::start(services.builtins);
  if (!shell) {
    core::log_err(core::LogTag::startup, "Cannot show windows: " + shell.error().text());
    return nullptr;
  }
  services.attach(**shell);
  return std::move(*shell);
}

}  // namespace quillet::app
