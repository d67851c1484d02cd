/*
 * Builds the tray icon as a value and routes its events: the callbacks stored in it pass each
 * event to the free handlers, which show the main window or request an exit. Ids are matched as
 * plain strings, so one changed in tray_menu must change in on_tray_menu_event too.
 */
#include "app/tray.h"

#include <utility>

namespace quillet::app {

std::vector<shell::TrayMenuItem> tray_menu() {
  return {{"show", "Show Window", true}, {"quit", "Quit", true}};
}

void show_main_window(shell::AppHandle& app) {
  const std::shared_ptr<shell::AppWindow> main = app.window("main");
  if (!main) return;
  (void)main->unminimize();
  (void)main->show();
  (void)main->set_focus();
}

void on_tray_icon_event(shell::AppHandle& app, const shell::TrayIconEvent& event) {
  if (event.kind == shell::TrayIconEventKind::click && event.button == shell::TrayButton::left &&
      event.state == shell::TrayButtonState::released) {
    show_main_window(app);
  }
}

void on_tray_menu_event(shell::AppHandle& app, const shell::TrayMenuEvent& event) {
  if (event.id == "quit") {
    app.request_exit(0);
  } else if (event.id == "show") {
    show_main_window(app);
  }
}

shell::TrayIcon make_tray_icon(const std::shared_ptr<shell::AppHandle>& app,
                               shell::RgbaImage image) {
  const std::weak_ptr<shell::AppHandle> weak = app;
  shell::TrayIcon icon;
  icon.image = std::move(image);
  icon.tooltip = std::string(kTrayTooltip);
  icon.menu = tray_menu();
  // An event that comes after the application handle is gone finds lock() empty and is dropped;
  // otherwise the locked pointer keeps the handle alive until the handler returns.
  icon.on_menu_event = [weak](const shell::TrayMenuEvent& event) {
    if (const std::shared_ptr<shell::AppHandle> app = weak.lock()) on_tray_menu_event(*app, event);
  };
  icon.on_icon_event = [weak](const shell::TrayIconEvent& event) {
    if (const std::shared_ptr<shell::AppHandle> app = weak.lock()) on_tray_icon_event(*app, event);
  };
  return icon;
}

}  // namespace quillet::app
