// Key releases, mouse moves, wheel and button events.
#include <cmath>
#include <limits>
#include <string>

#include "core/log.h"
#include "keyboard/hook/key_names.h"
#include "keyboard/hook/typing_engine.h"
#include "keyboard/shared/window_queries.h"

namespace quillet::keyboard {
namespace {

namespace vk = platform::vk;
using core::LogTag;

// Truncation toward zero, clamped to 32 bits; NaN gives 0.
std::int32_t to_pixel(double value) {
  // NaN would pass through std::clamp unchanged, and converting it to an integer is undefined.
  if (std::isnan(value)) return 0;
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  // Clamping must come before the cast, which is undefined for values out of range. So -1.7 gives
  // -1 and 3e9 gives 2147483647.
  return static_cast<std::int32_t>(std::trunc(std::clamp(value, low, high)));
}

// Whether the point lies in the window's rectangle, both bounds included; a
// missing window or a failed query is not inside.
bool inside(shell::AppWindow& window, platform::Point point) {
  auto position = window.outer_position();
  auto size = window.outer_size();
  if (!position || !size) return false;
  // 64-bit arithmetic keeps position plus size from overflowing. A window at x 100 with width 200
  // covers 100 to 300.
  const std::int64_t x = point.x;
  const std::int64_t y = point.y;
  return position->x <= x && x <= std::int64_t(position->x) + size->width && position->y <= y &&
         y <= std::int64_t(position->y) + size->height;
}

}  // namespace

TypingEngine::Answer TypingEngine::key_release(const Event& event, HookState& state) {
  const SettingsSnapshot snapshot = settings_snapshot();
  if (snapshot) {
    const storage::Settings& settings = snapshot->root().settings;
    // The trigger's press was swallowed, so its release is as well, before it can touch the repeat
    // or modifier state.
    if (settings.power_user_enabled && settings.keyboard_inverter_enabled &&
        key_matches_name(event.key, settings.keyboard_inverter_trigger_key)) {
      parts_.values.inverter_active.store(false);
      return Answer{};
    }
  }
  // Lets the next press of the same key pass the repeat filter, however quick it is. Releasing an
  // earlier key while a later one is the last key changes nothing.
  if (state.last_key == event.key) state.last_key_released = true;
  switch (event.key) {
    case vk::lcontrol:
    case vk::rcontrol:
      state.ctrl_pressed = false;
      break;
    case vk::lwin:
      state.meta_pressed = false;
      break;
    case vk::lshift:
    case vk::rshift:
      state.shift_pressed = false;
      break;
    case vk::lmenu:
    case vk::rmenu:
      state.alt_pressed = false;
      break;
    default:
      break;
  }
  // With Ctrl and Alt both down, releasing Ctrl keeps the time, since the stuck check still needs
  // it for Alt.
  if (!state.ctrl_pressed && !state.alt_pressed && !state.meta_pressed) {
    state.modifiers_since.reset();
  }
  return event;
}

TypingEngine::Answer TypingEngine::mouse_move(const Event& event, HookState& state) {
  state.mouse_x = event.x;
  state.mouse_y = event.y;
  parts_.values.last_mouse_position.store({to_pixel(event.x), to_pixel(event.y)});
  return event;
}

TypingEngine::Answer TypingEngine::button_release(const Event& event) {
  // The exchange clears the flag as it reads it, so one stored flag swallows one release. Other
  // buttons are ruled out first and leave it set.
  if (event.button == platform::MouseButton::right &&
      flags_.swallow_next_right_release->exchange(false)) {
    return Answer{};
  }
  return event;
}

// Alt+right click is the one press swallowed here. A click that reaches the end closes what it
// fell outside of and clears the buffer, as it may have moved the caret.
TypingEngine::Answer TypingEngine::button_press(const Event& event, HookState& state) {
  if (event.button == platform::MouseButton::middle) {
    const SettingsSnapshot snapshot = settings_snapshot();
    if (snapshot && snapshot->root().settings.create_snippet_middle_click) {
      parts_.workers.start_snippet_creator();
      return event;
    }
  } else if (event.button == platform::MouseButton::right && state.alt_pressed) {
    core::log_out(LogTag::context_menu, "Alt+Right Click detected, alt_pressed=true");
    if (auto main = app_->window("main"); main && holds(main->is_focused())) {
      core::log_out(LogTag::context_menu, "Ignoring - main window is focused");
      return event;
    }
    if (auto menu = app_->window("context-menu"); menu && holds(menu->is_visible())) {
      core::log_out(LogTag::context_menu, "Ignoring - context menu already visible");
      return event;
    }
    // Read before the menu is started, since the menu could become the foreground window itself.
    const platform::WindowHandle source = parts_.desktop.windows().foreground_window();
    core::log_out(LogTag::context_menu,
                  "Captured original hwnd: " + std::to_string(source.as_signed()));
    // The application never sees this press, so it must not get the release either.
    flags_.swallow_next_right_release->store(true);
    // Alt counts as up from here until it is pressed again, so the following keys are not taken
    // for Alt combinations.
    state.alt_pressed = false;
    parts_.workers.start_context_menu(state.mouse_x, state.mouse_y, source);
    return Answer{};
  }

  // The position comes from the last mouse move, not from the button event.
  const platform::Point mouse{to_pixel(state.mouse_x), to_pixel(state.mouse_y)};
  if (flags_.popup_visible->load()) {
    if (auto popup = app_->window("popup"); popup && inside(*popup, mouse)) return event;
  }
  if (auto menu = app_->window("context-menu"); menu && holds(menu->is_visible())) {
    auto position = menu->outer_position();
    auto size = menu->outer_size();
    // inside() is also false when a query fails, so both results are checked here to keep the menu
    // open in that case.
    if (position && size && !inside(*menu, mouse)) (void)menu->hide();
  }
  clear_and_hide();
  return event;
}

}  // namespace quillet::keyboard
