// Shortcut strings and key names of the settings: the shortcut read once
// answers a key press as the text does, and each key it names is the
// shortcut with its modifiers.
#include <algorithm>
#include <string>

#include "fuzz_target.h"
#include "keyboard/hook/key_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  using keyboard::Modifiers;
  const std::string_view text = fuzz::as_text(data, size);
  const keyboard::Shortcut shortcut = keyboard::read_shortcut(text);
  const std::vector<platform::VirtualKey> keys = keyboard::shortcut_keys(shortcut);
  for (platform::VirtualKey key = 0; key < 0x100; ++key) {
    (void)keyboard::key_fallback_char(key);
    if (keyboard::key_matches_name(key, text)) {
      fuzz::check(key >= platform::vk::f1 && key <= platform::vk::f24 &&
                      (text.front() == 'F' || text.front() == 'f') &&
                      text.substr(1) == std::to_string(key - platform::vk::f1 + 1),
                  "a name matches a key it does not name");
    }
    // No modifier, every modifier, and the shortcut's own.
    for (const Modifiers down :
         {Modifiers{}, Modifiers{true, true, true, true}, shortcut.required}) {
      const bool by_text = keyboard::shortcut_matches(key, down, text);
      fuzz::check(by_text == keyboard::shortcut_matches(key, down, shortcut),
                  "a shortcut read once answers a key press differently");
      const bool same_modifiers =
          down.ctrl == shortcut.required.ctrl && down.alt == shortcut.required.alt &&
          down.shift == shortcut.required.shift && down.meta == shortcut.required.meta;
      if (same_modifiers) {
        fuzz::check(by_text == (std::find(keys.begin(), keys.end(), key) != keys.end()),
                    "the shortcut's keys are not the ones it matches");
      }
    }
  }
  return 0;
}
