// The notification-area icon: its image, tooltip and menu, and the handlers
// for clicks on the menu's items and mouse events on the icon. The shell calls
// both handlers on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/geometry.h"
#include "shell/rgba_image.h"

namespace quillet::shell {

struct TrayMenuItem {
  std::string id{};
  std::string text{};
  bool enabled = true;
  friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

enum class TrayIconEventKind { click, double_click, enter, move, leave };
enum class TrayButton { left, right, middle };
enum class TrayButtonState { pressed, released };

// A mouse event on the icon; button and state matter for clicks only.
struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::click;
  TrayButton button = TrayButton::left;
  TrayButtonState state = TrayButtonState::released;
  PhysicalPosition position{};
};

struct TrayMenuEvent {
  std::string id{};
};

struct TrayIcon {
  RgbaImage image{};
  std::string tooltip{};
  // The menu's items, top first.
  std::vector<TrayMenuItem> menu{};
  std::function<void(const TrayMenuEvent&)> on_menu_event{};
  std::function<void(const TrayIconEvent&)> on_icon_event{};
};

// Whether a tray host (the desktop's notification area) shows the icon. Without
// one the icon is registered all the same and appears when a host does.
enum class TrayPresence { shown, no_tray_host };

}  // namespace quillet::shell
