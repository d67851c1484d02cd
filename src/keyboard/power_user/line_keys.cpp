#include "keyboard/power_user/line_keys.h"

#include <chrono>
#include <cstdint>

#include "expansion/input_steps.h"
#include "keyboard/shared/key_events.h"

namespace quillet::keyboard {
namespace {

namespace vk = platform::vk;
using std::chrono::milliseconds;

// How long the window may take to put what it copied or cut on the clipboard,
// for the result.
constexpr milliseconds kTakeLimit{250};
constexpr milliseconds kTakeCheck{5};
// How long the user may take to let go of the keys that started the work. A
// release of their Ctrl (or Shift) that comes after our own Ctrl went down
// takes it off again on the way, and the key we send with it goes as a plain
// letter into the text. People often let go of Ctrl first: a press of ours on
// their letter while it is still down brings no event at all when their keys
// come through XTest as ours do (xdotool, a remote desktop), the server taking
// it for the same key held.
constexpr milliseconds kLetGoLimit{500};

// The key that types the letter in the active layout (the US key when none does).
platform::VirtualKey letter_key(platform::InputSynth& input, char16_t letter, char upper) {
  const std::optional<platform::KeyScan> scan = input.key_for_char(letter);
  return scan ? scan->key : vk::letter(upper);
}

void ctrl_click(platform::InputSynth& input, platform::VirtualKey key) {
  (void)press_key(input, vk::control);
  click_key(input, key);
  (void)release_key(input, vk::control);
}

// Whether the clipboard has changed hands since it had the sequence number
// `before`, waiting at most `limit` for it.
bool clipboard_changed(const PowerUserServices& services, std::uint32_t before,
                       milliseconds limit) {
  platform::Clipboard& clipboard = services.desktop.clipboard();
  for (milliseconds waited{0};; waited += kTakeCheck) {
    if (clipboard.sequence_number() != before) return true;
    if (waited >= limit) return false;
    services.clock.sleep(kTakeCheck);
  }
}

// Waits, at most kLetGoLimit, until the user's Ctrl, Shift and `letter` are up.
void wait_for_user_to_let_go(const PowerUserServices& services, platform::VirtualKey letter) {
  const platform::VirtualKey keys[] = {vk::control, vk::shift, letter};
  expansion::wait_until_keys_up(services.desktop.input(), services.clock, keys, kLetGoLimit);
}

// Ctrl+C with the user's own Ctrl released first; true when the window copied
// something (the clipboard changed hands since `before`).
bool copy_selection(const PowerUserServices& services, std::uint32_t before) {
  platform::InputSynth& input = services.desktop.input();
  (void)release_key(input, vk::control);
  services.clock.sleep(milliseconds(5));
  ctrl_click(input, letter_key(input, u'c', 'C'));
  services.clock.sleep(milliseconds(25));
  return services.desktop.clipboard().sequence_number() != before;
}

// Selects the caret's line with its line break and sends Ctrl with the key.
void select_line_and(const PowerUserServices& services, platform::VirtualKey key) {
  platform::InputSynth& input = services.desktop.input();
  const auto pause = [&] { services.clock.sleep(milliseconds(5)); };
  (void)release_key(input, vk::control);
  (void)release_key(input, vk::shift);
  pause();
  click_key(input, vk::home, true);
  pause();
  (void)press_key(input, vk::shift);
  click_key(input, vk::end, true);
  pause();
  click_key(input, vk::right, true);
  (void)release_key(input, vk::shift);
  pause();
  ctrl_click(input, key);
}

}  // namespace

bool copy_line_by_keys(const PowerUserServices& services) {
  platform::InputSynth& input = services.desktop.input();
  const platform::VirtualKey c = letter_key(input, u'c', 'C');
  wait_for_user_to_let_go(services, c);
  const std::uint32_t before = services.desktop.clipboard().sequence_number();
  bool copied = copy_selection(services, before);
  if (!copied) {
    select_line_and(services, c);
    services.clock.sleep(milliseconds(5));
    click_key(input, vk::home, true);
    copied = clipboard_changed(services, before, kTakeLimit);
  }
  services.clear_typed_buffer();
  return copied;
}

bool cut_line_by_keys(const PowerUserServices& services) {
  platform::InputSynth& input = services.desktop.input();
  const platform::VirtualKey x = letter_key(input, u'x', 'X');
  wait_for_user_to_let_go(services, x);
  const std::uint32_t before = services.desktop.clipboard().sequence_number();
  bool cut = copy_selection(services, before);
  if (cut) {
    click_key(input, vk::delete_key, true);
  } else {
    select_line_and(services, x);
    cut = clipboard_changed(services, before, kTakeLimit);
  }
  services.clear_typed_buffer();
  return cut;
}

}  // namespace quillet::keyboard
