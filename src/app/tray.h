// The tray icon's menu and handlers, and showing the main window.
//
// The menu holds "Show Window" (id "show") and then "Quit" (id "quit"). A
// release of the left button on the icon shows the main window; the menu's
// "quit" requests exit code 0 and "show" shows the main window. Every other
// event and id does nothing.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "shell/app_handle.h"

namespace quillet::app {

inline constexpr std::string_view kTrayTooltip = "Varnel Quillet";

std::vector<shell::TrayMenuItem> tray_menu();

// Unminimises, shows and focuses the window "main", in this order, ignoring
// each step's failure; nothing when there is no such window.
void show_main_window(shell::AppHandle& app);

void on_tray_icon_event(shell::AppHandle& app, const shell::TrayIconEvent& event);
void on_tray_menu_event(shell::AppHandle& app, const shell::TrayMenuEvent& event);

// The icon with the image, the tooltip, the menu and both handlers. The
// handlers hold the application handle weakly: the shell owns the icon.
shell::TrayIcon make_tray_icon(const std::shared_ptr<shell::AppHandle>& app,
                               shell::RgbaImage image);

}  // namespace quillet::app
