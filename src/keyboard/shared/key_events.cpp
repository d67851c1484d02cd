/*
 * Builds one keyboard record from the key and its two flags and hands it to the input synthesizer;
 * a click is two such calls, so other input may fall between its press and release.
 */
#include "keyboard/shared/key_events.h"

namespace quillet::keyboard {

bool send_key_event(platform::InputSynth& input, platform::VirtualKey key, bool release,
                    bool extended) {
  platform::KeyboardInput record{.vk = key};
  if (release) record.flags |= platform::keyeventf::keyup;
  if (extended) record.flags |= platform::keyeventf::extendedkey;
  const platform::Input one = record;
  return input.send_input(std::span<const platform::Input>(&one, 1)) == 1;
}

void click_key(platform::InputSynth& input, platform::VirtualKey key, bool extended) {
  (void)send_key_event(input, key, false, extended);
  (void)send_key_event(input, key, true, extended);
}

}  // namespace quillet::keyboard
