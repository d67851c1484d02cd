/*
 * Ends a genius snippet after the form is confirmed: hides the builder, returns to the target
 * window, erases the abbreviation there and pastes the text through the clipboard. The steps run
 * in order on the calling thread with sleeps between them. An early return skips the remaining
 * steps, the use count included.
 */
#include "genius/genius_completion.h"

#include <chrono>

#include "expansion/clipboard_writers.h"
#include "expansion/input_steps.h"
#include "genius/builder_window.h"

namespace quillet::genius {
namespace {

using std::chrono::milliseconds;

// Ten requests 25 ms apart make 250 ms; an eleventh look follows the last sleep.
constexpr int kFrontChecks = 10;
constexpr milliseconds kFrontCheckWait{25};

// Asks for the window to come to the front until it is there; false when it
// is no window or does not come.
bool bring_to_front(platform::WindowSystem& windows, core::Clock& clock,
                    platform::WindowHandle window) {
  if (!window) return false;
  for (int check = 0;; ++check) {
    if (windows.foreground_window() == window) return true;
    if (check == kFrontChecks) return false;
    (void)windows.set_foreground_window(window);
    clock.sleep(kFrontCheckWait);
  }
}

}  // namespace

void complete_genius_snippet(const expansion::ExpansionServices& services,
                             keyboard::SharedValues& values, platform::WindowHandle target,
                             std::string_view id, std::string_view text,
                             std::size_t chars_to_delete) {
  if (auto builder = services.app->window(kGeniusBuilderLabel)) (void)builder->hide();
  // Cleared before the steps that can return early, so the flag does not stay set when the target
  // fails to come forward.
  values.genius_builder_open.store(false);
  services.clock.sleep(milliseconds(100));
  if (!bring_to_front(services.desktop.windows(), services.clock, target)) return;
  platform::InputSynth& input = services.desktop.input();
  expansion::tap_backspaces(input, services.clock, chars_to_delete);
  const core::Status written = expansion::with_open_retries(services.clock, [&] {
    return expansion::write_plain_text(services.desktop.clipboard(), text);
  });
  // Ctrl+V would now paste something other than the snippet's text.
  if (!written) return;
  services.clock.sleep(milliseconds(50));
  expansion::tap_ctrl_v(input, services.clock);
  (void)services.storage.genius_snippets_store().bump_use_count(id);
}

}  // namespace quillet::genius
