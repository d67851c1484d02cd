/*
 * Shows the context menu window at an Alt+right click and later leads the captures back to where
 * the click was made. Showing the menu stores the click point and the source window in the shared
 * values, and restore_original_window_focus reads that window from another worker. Both values are
 * stored before the menu takes the focus. The page learns the source window's title and class
 * through an event sent after the menu is shown.
 */
#include "keyboard/context_menu/context_menu.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/json_write.h"
#include "core/log.h"
#include "keyboard/shared/key_events.h"
#include "keyboard/shared/window_placement.h"
#include "keyboard/shared/window_queries.h"

namespace quillet::keyboard {
namespace {

void log(std::string_view line) {
  core::log_out(core::LogTag::context_menu, line);
}

}  // namespace

core::Result<std::string> write_context_menu_data(const std::string& window_title,
                                                  const std::string& window_class) {
  nlohmann::ordered_json json;
  json["window_title"] = window_title;
  json["window_class"] = window_class;
  return core::to_compact(json);
}

// Converting a double outside the 32-bit range is undefined behaviour, so the limits are tested
// before the cast. Not-a-number is handled first because it fails both comparisons and would reach
// the cast. Inside the range the fraction is cut toward zero: 612.9 gives 612 and -0.5 gives 0.
std::int32_t mouse_coordinate(double value) {
  if (std::isnan(value)) return 0;
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  if (value <= low) return std::numeric_limits<std::int32_t>::min();
  if (value >= high) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

void show_custom_context_menu(const CaptureServices& services, double mouse_x, double mouse_y,
                              platform::WindowHandle source) {
  const std::int32_t x = mouse_coordinate(mouse_x);
  const std::int32_t y = mouse_coordinate(mouse_y);
  const std::string at = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
  log("show_custom_context_menu at " + at);

  // Alt is still down from the click that opened the menu. Both Alt keys are released before the
  // menu takes the focus, whichever of them was used.
  platform::InputSynth& input = services.desktop.input();
  (void)release_key(input, platform::vk::lmenu);
  (void)release_key(input, platform::vk::rmenu);
  log("Released Alt key to prevent stuck modifier");

  services.values.context_menu_source_position.store({x, y});
  log("Stored original mouse position: " + at);
  // An empty source is stored too. It replaces the window of an earlier menu, so a later restore
  // finds nothing instead of going back to the wrong window.
  services.values.context_menu_source_window.store(source);
  log("Stored original hwnd: " + std::to_string(source.as_signed()));

  std::string title;
  std::string class_name;
  // Without a source both strings stay empty, and the page still gets both keys.
  if (source) {
    title = window_title(services.desktop.windows(), source);
    class_name = window_class_name(services.desktop.windows(), source);
  }
  log("Original window: '" + title + "' (class: '" + class_name + "')");

  const std::shared_ptr<shell::AppWindow> menu = services.app->window("context-menu");
  // The click point and the source window are already stored here, so they are the new ones even
  // when no menu appears.
  if (!menu) {
    log("ERROR: Could not get context-menu window!");
    return;
  }
  // At the click, inside the work area of its monitor (above the click where
  // there is no room below).
  const core::Result<shell::PhysicalSize> size = menu->outer_size();
  const platform::Point place =
      place_in_work_area(services.desktop.windows().work_area({x, y}), {x, y},
                         size ? std::optional(*size) : std::nullopt, {.below = 0, .above = 0});
  (void)menu->set_position({place.x, place.y});
  (void)menu->set_always_on_top(true);
  (void)menu->show();
  (void)menu->set_focus();
  log("Context menu shown with focus");

  if (const auto payload = write_context_menu_data(title, class_name)) {
    (void)services.app->emit(kShowContextMenuEvent, *payload);
  }
}

void restore_original_window_focus(const CaptureServices& services) {
  const platform::WindowHandle window = services.values.context_menu_source_window.load();
  log("restore_original_window_focus: hwnd_val = " + std::to_string(window.as_signed()));
  if (!window) {
    log("No original window handle stored!");
    return;
  }
  // The system may refuse to change the foreground window. The result is only logged, and callers
  // are not told, so a capture goes on either way.
  const bool result = services.desktop.windows().set_foreground_window(window);
  log(std::string("SetForegroundWindow result: ") + (result ? "1" : "0"));
}

}  // namespace quillet::keyboard
