#include "power/power_steps.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "core/log.h"
#include "expansion/clipboard_writers.h"
#include "expansion/input_steps.h"
#include "expansion/paste.h"
#include "platform/clipboard_text.h"
#include "power/launch_application.h"

namespace quillet::power {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kBeforePaste{10};
constexpr milliseconds kAfterKeyStep{20};
// How long a paste of a secret may take before the clipboard is emptied: the
// application asks for the clipboard's content after it has seen Ctrl+V.
constexpr milliseconds kSecretPasteGrace{200};

class StepPlayer {
 public:
  explicit StepPlayer(const PowerRunServices& services) : s_(services) {}

  void play(storage::power::Text& step) {
    const platform::PasteKeys keys = expansion::paste_keys(s_.desktop);
    if (keys == platform::PasteKeys::type_text) {
      (void)expansion::type_text(s_.desktop.input(), s_.clock, step.content);
      s_.clock.sleep(kAfterKeyStep);
      return;
    }
    platform::Clipboard& clipboard = s_.desktop.clipboard();
    const bool written = expansion::write_plain_text(clipboard, step.content).ok();
    s_.clock.sleep(kBeforePaste);
    (void)expansion::send_paste(s_.desktop.input(), keys);
    expansion::settle_after_paste(s_.desktop, s_.clock, keys);
    // A later step's write must not overtake this paste where the application
    // fetches the clipboard later (X11).
    if (written) (void)clipboard.wait_until_taken(expansion::paste_take_limit);
    s_.clock.sleep(kAfterKeyStep);
    // Read after the paste's pause, so that a clipboard which counts changes
    // as it hears of them has counted this write too.
    if (written) {
      secret_on_clipboard_ = step.secret;
      if (step.secret) secret_sequence_ = clipboard.sequence_number();
    }
  }
  void play(storage::power::Tab&) { press(platform::vk::tab); }
  void play(storage::power::Enter&) { press(platform::vk::return_key); }
  void play(storage::power::Launch& step) {
    if (core::Status launched = launch_application(s_.desktop, s_.clock, step.path, step.args);
        !launched) {
      core::log_err(core::LogTag::none, "Failed to launch app: " + launched.error().text());
    }
  }
  void play(storage::power::Browser& step) {
    const browser::AutomationResult result =
        browser::run_browser_automation(std::move(step.config), s_.browser, s_.clock);
    if (!result.success && result.error) {
      core::log_err(core::LogTag::none, "Browser automation failed: " + *result.error);
    }
  }

  // A secret text that is still the clipboard's content (nothing was copied
  // since) is taken off it.
  void clear_secret() {
    if (!secret_on_clipboard_) return;
    s_.clock.sleep(kSecretPasteGrace);
    platform::Clipboard& clipboard = s_.desktop.clipboard();
    if (clipboard.sequence_number() != secret_sequence_) return;
    (void)expansion::with_open_retries(s_.clock, [&]() -> core::Status {
      if (platform::SysStatus cleared = platform::ClipboardText(clipboard).clear(); !cleared) {
        return core::Error(cleared.error().message);
      }
      return {};
    });
  }

 private:
  void press(platform::VirtualKey key) {
    expansion::press_release_key(s_.desktop.input(), key);
    s_.clock.sleep(kAfterKeyStep);
  }

  const PowerRunServices& s_;
  // Whether the last text placed on the clipboard is a secret, and the
  // clipboard's sequence number after it was placed.
  bool secret_on_clipboard_ = false;
  std::uint32_t secret_sequence_ = 0;
};

}  // namespace

void play_power_elements(const PowerRunServices& services,
                         std::vector<storage::PowerElement> elements) {
  StepPlayer player(services);
  for (storage::PowerElement& element : elements) {
    std::visit([&](auto& step) { player.play(step); }, element.step);
  }
  player.clear_secret();
}

}  // namespace quillet::power
