/*
 * Turns the engine's requests into tasks for the executor, so the caller does not wait through
 * their key presses and sleeps. The key tasks reach keys_ and cursor_ through this, so the object
 * must outlive them; the snippet and menu tasks carry their own copy of captures_. inverter_target
 * is the exception: it answers in the caller's thread.
 */
#include "keyboard/power_user/power_user_workers.h"

#include <utility>

#include "keyboard/context_menu/captures.h"
#include "keyboard/context_menu/context_menu.h"
#include "keyboard/power_user/keyboard_inverter.h"
#include "keyboard/power_user/line_operations.h"
#include "keyboard/power_user/power_keys.h"

namespace quillet::keyboard {

// parts is taken by value, and the three moves each empty a different field, so no member is built
// from one already moved away.
PowerUserWorkers::PowerUserWorkers(PowerUserParts parts)
    : executor_(parts.executor),
      keys_{parts.desktop, parts.clock, parts.values, std::move(parts.clear_typed_buffer)},
      captures_{parts.desktop, parts.clock, parts.values, std::move(parts.app)},
      cursor_({parts.desktop.cursors(), parts.desktop.input(), parts.storage, parts.clock,
               parts.values, std::move(parts.cursor_mark)}) {}

void PowerUserWorkers::start_snippet_creator() {
  executor_.spawn([services = captures_] { open_snippet_creator(services); });
}

void PowerUserWorkers::start_context_menu(double mouse_x, double mouse_y,
                                          platform::WindowHandle source) {
  executor_.spawn([services = captures_, mouse_x, mouse_y, source] {
    show_custom_context_menu(services, mouse_x, mouse_y, source);
  });
}

void PowerUserWorkers::start_backspace_key() {
  executor_.spawn([this] { press_backspace_key(keys_); });
}

void PowerUserWorkers::start_enter_key() {
  executor_.spawn([this] { press_enter_key(keys_); });
}

void PowerUserWorkers::start_toggle_caps_lock(double, double) {
  executor_.spawn([this] { toggle_caps_lock(keys_, cursor_); });
}

void PowerUserWorkers::start_cut_current_line() {
  executor_.spawn([this] { (void)cut_current_line(keys_); });
}

void PowerUserWorkers::start_copy_current_line() {
  executor_.spawn([this] { (void)copy_current_line(keys_); });
}

std::optional<platform::VirtualKey> PowerUserWorkers::inverter_target(
    platform::VirtualKey key, const storage::Settings& settings) {
  // The namespace is needed because the member of the same name hides the free function. That
  // function falls back to the key itself, so the optional is never empty here.
  return keyboard::inverter_target(key, settings.keyboard_inverter_layout,
                                   settings.keyboard_inverter_custom_map);
}

void PowerUserWorkers::start_tap_key(platform::VirtualKey key) {
  executor_.spawn([this, key] { tap_key(keys_, key); });
}

void PowerUserWorkers::start_type_unicode_text(std::string text) {
  // The closure owns the string because type_unicode_text gets only a view of it and may run after
  // this call has returned.
  executor_.spawn([this, text = std::move(text)] { type_unicode_text(keys_, text); });
}

}  // namespace quillet::keyboard
