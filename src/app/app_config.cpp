#include "app/app_config.h"

#include "app/tray_image.h"
#include "commands/app_version.h"

namespace quillet::app {
namespace {

// The small windows: fixed size, no taskbar entry, no shadow, transparent and
// above the others.
shell::WindowConfig small_window(std::string label, std::string page, std::string title,
                                 std::uint32_t width, std::uint32_t height,
                                 std::optional<shell::RgbColour> background) {
  shell::WindowConfig window;
  window.label = std::move(label);
  window.page = std::move(page);
  window.title = std::move(title);
  window.width = width;
  window.height = height;
  window.resizable = false;
  window.transparent = true;
  window.background = background;
  window.always_on_top = true;
  window.in_taskbar = false;
  window.shadow = false;
  return window;
}

}  // namespace

AppConfig app_config() {
  AppConfig config;
  config.product_name = "Varnel Quillet";
  config.version = std::string(commands::app_version());
  config.identifier = "com.quillet.app";

  shell::WindowConfig main;
  main.label = "main";
  main.page = "index.html";
  main.title = "Varnel Quillet";
  main.width = 1000;
  main.height = 700;
  main.min_width = 800;
  main.min_height = 600;
  main.centered = true;
  main.minimizable = false;
  // Each window's colour is its page's: the main page's background, the small
  // windows' panels.
  main.background = shell::RgbColour{0x0f, 0x17, 0x2a};
  config.windows.push_back(std::move(main));

  shell::WindowConfig popup =
      small_window("popup", "popup.html", "Flowfill", 320, 300, shell::RgbColour{0xff, 0xff, 0xff});
  popup.takes_focus = false;
  config.windows.push_back(std::move(popup));

  shell::WindowConfig builder =
      small_window("genius-builder", "genius-builder.html", "Genius Builder", 500, 400,
                   shell::RgbColour{0x11, 0x18, 0x27});
  builder.centered = true;
  config.windows.push_back(std::move(builder));

  config.windows.push_back(small_window("context-menu", "context-menu.html", "Context Menu", 220,
                                        170, shell::RgbColour{0x1e, 0x29, 0x3b}));

  // The indicator's page is a dot and nothing behind it.
  shell::WindowConfig indicator =
      small_window("capslock-indicator", "capslock-indicator.html", "", 24, 24, std::nullopt);
  indicator.takes_focus = false;
  config.windows.push_back(std::move(indicator));

  // Every window carries the program's 32 x 32 icon, the one built in.
  if (core::Result<shell::RgbaImage> icon = decode_png(builtin_tray_png())) {
    const auto shared = std::make_shared<const shell::RgbaImage>(std::move(*icon));
    for (shell::WindowConfig& window : config.windows) window.icon = shared;
  }
  return config;
}

}  // namespace quillet::app
