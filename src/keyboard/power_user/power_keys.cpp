/*
 * Sends the key events and text that stand in for the user's own keys, with short sleeps between
 * the steps. Each worker holds a SimulatingCount scope while it sends, so the count also covers
 * the waits between press and release. Backspace, Enter and Caps Lock go through send_logged,
 * which writes a line for each event; tap_key and type_unicode_text drop their results.
 */
#include "keyboard/power_user/power_keys.h"

#include <chrono>
#include <string>

#include "core/log.h"
#include "expansion/paste.h"
#include "keyboard/shared/key_events.h"

namespace quillet::keyboard {
namespace {

namespace vk = platform::vk;
using std::chrono::milliseconds;

// Sends one press or release of a named key and writes its line.
void send_logged(const PowerUserServices& services, std::string_view name, platform::VirtualKey key,
                 bool release) {
  // A failed event is only logged and the caller goes on, so a release is still sent after a press
  // that failed.
  const bool sent = send_key_event(services.desktop.input(), key, release);
  std::string line(name);
  line += release ? " KeyRelease " : " KeyPress ";
  line += sent ? "simulated OK" : "FAILED: SimulateError";
  core::log_debug(core::LogTag::power_user, line);
}

}  // namespace

void press_backspace_key(const PowerUserServices& services) {
  const SimulatingCount::Scope simulating(services.values.simulating);
  send_logged(services, "Backspace", vk::back, false);
  services.clock.sleep(milliseconds(20));
  send_logged(services, "Backspace", vk::back, true);
}

void press_enter_key(const PowerUserServices& services) {
  const SimulatingCount::Scope simulating(services.values.simulating);
  services.clock.sleep(milliseconds(10));
  send_logged(services, "Enter", vk::return_key, false);
  services.clock.sleep(milliseconds(20));
  send_logged(services, "Enter", vk::return_key, true);
}

void toggle_caps_lock(const PowerUserServices& services, CapsLockCursor& cursor) {
  {
    const SimulatingCount::Scope simulating(services.values.simulating);
    // The Shift releases come first because the user still holds Shift from the shortcut, and Caps
    // Lock would otherwise arrive combined with it.
    platform::InputSynth& input = services.desktop.input();
    (void)release_key(input, vk::lshift);
    (void)release_key(input, vk::rshift);
    services.clock.sleep(milliseconds(15));
    send_logged(services, "CapsLock", vk::capital, false);
    services.clock.sleep(milliseconds(30));
    send_logged(services, "CapsLock", vk::capital, true);
  }
  // The inner block has ended the scope, so this wait and the cursor update do not count as
  // sending keys.
  services.clock.sleep(milliseconds(50));
  cursor.update_caps_lock_cursor();
}

void tap_key(const PowerUserServices& services, platform::VirtualKey key) {
  const SimulatingCount::Scope simulating(services.values.simulating);
  (void)press_key(services.desktop.input(), key);
  services.clock.sleep(milliseconds(10));
  (void)release_key(services.desktop.input(), key);
}

void type_unicode_text(const PowerUserServices& services, std::string_view text) {
  const SimulatingCount::Scope simulating(services.values.simulating);
  (void)expansion::type_text(services.desktop.input(), services.clock, text);
}

}  // namespace quillet::keyboard
