// The synthesized input every expansion uses. The batched steps put all their
// records in one SendInput call and report a short count; the tapped steps send
// one record per call, pace themselves on the clock and report nothing. No
// record carries a mark: the keyboard hook sees them as it sees the user's keys.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/clock.h"
#include "core/result.h"
#include "platform/input_synth.h"

namespace quillet::expansion {

// "SendInput only sent {} of {} events" unless all `count` events were sent.
core::Status all_sent(std::uint32_t sent, std::size_t count);
// n Backspace presses and releases in one call; nothing for 0. Fails with
// "SendInput only sent {} of {} events" when fewer than 2n were sent.
core::Status send_backspaces(platform::InputSynth& input, std::size_t n);
// Ctrl down, the key down, the key up, Ctrl up (VK_CONTROL) in one call; the
// same failure text with 4.
core::Status send_ctrl_key(platform::InputSynth& input, platform::VirtualKey key);
// send_ctrl_key with V.
core::Status send_ctrl_v(platform::InputSynth& input);
// n times: Backspace down, Backspace up, a wait of 5 ms.
void tap_backspaces(platform::InputSynth& input, core::Clock& clock, std::size_t n);
// Left Ctrl down, V down, a wait of 10 ms, V up, left Ctrl up.
void tap_ctrl_v(platform::InputSynth& input, core::Clock& clock);
// The key's press and release as two calls, no wait.
void press_release_key(platform::InputSynth& input, platform::VirtualKey key);

// Waits, at most `limit` and checking every 5 ms, until none of `keys` is down.
void wait_until_keys_up(platform::InputSynth& input, core::Clock& clock,
                        std::span<const platform::VirtualKey> keys,
                        std::chrono::milliseconds limit);

// How long the keys of an expansion wait for the user to let go of Shift,
// Ctrl, Alt and the Windows keys.
inline constexpr std::chrono::milliseconds modifiers_let_go_limit{500};
// Waits, at most modifiers_let_go_limit and checking every 5 ms, until none of
// the user's Shift, Ctrl, Alt and Windows keys is down. Our keys go with the
// modifiers that are down: with the Shift of a capital typed at once after
// the abbreviation, Ctrl+V becomes Ctrl+Shift+V, which most windows take for
// no paste, and typed text comes out in capitals. No key of ours can let go
// of a modifier held on the user's keyboard, so the keys wait for the user.
// A modifier pressed while the keyboard waits for the hook's answer to a key
// is not down yet when we look; the X11 hook keeps back our keys that meet it.
void wait_until_user_modifiers_up(platform::InputSynth& input, core::Clock& clock);

}  // namespace quillet::expansion
