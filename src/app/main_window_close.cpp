/*
 * Turns a close request into a minimise or a hide of the main window, by the tray flag as it
 * stands at that moment.
 */
#include "app/main_window_close.h"

namespace quillet::app {

bool MainWindowClose::hide_minimizes(std::string_view label) const {
  return label == "main" && !tray_shown_;
}

void MainWindowClose::on_window_event(shell::AppHandle& app, shell::WindowEvent& event) const {
  if (event.kind != shell::WindowEventKind::close_requested) return;
  // Set before the lookup, so the close is prevented even when no main window is found.
  event.prevent_close = true;
  const std::shared_ptr<shell::AppWindow> main = app.window("main");
  if (!main) return;
  if (hide_minimizes("main")) {
    (void)main->minimize();
  } else {
    (void)main->hide();
  }
}

MainWindowClose& main_window_close() {
  static MainWindowClose close;
  return close;
}

}  // namespace quillet::app
