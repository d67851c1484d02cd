// Single synthesized key events: each one SendInput call holding one keyboard
// record (the key, scan code 0, time 0, no extra information).
#pragma once

#include "platform/input_synth.h"

namespace quillet::keyboard {

// The key's press or release; `extended` adds KEYEVENTF_EXTENDEDKEY. True when
// exactly one record was sent.
bool send_key_event(platform::InputSynth& input, platform::VirtualKey key, bool release,
                    bool extended = false);
inline bool press_key(platform::InputSynth& input, platform::VirtualKey key) {
  return send_key_event(input, key, false);
}
inline bool release_key(platform::InputSynth& input, platform::VirtualKey key) {
  return send_key_event(input, key, true);
}
// Press and release; failures are ignored.
void click_key(platform::InputSynth& input, platform::VirtualKey key, bool extended = false);

}  // namespace quillet::keyboard
