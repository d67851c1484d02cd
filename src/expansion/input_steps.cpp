/*
 * Builds key records and hands them to the input synthesizer, either batched in one call whose
 * count all_sent() checks, or one by one with pauses from the clock and the count ignored. The
 * waiting functions poll the key state, so that a caller can hold its own keys back while the
 * user's are down.
 */
#include "expansion/input_steps.h"

#include <string>
#include <vector>

namespace quillet::expansion {
namespace {

using platform::Input;
using platform::key_down;
using platform::key_up;
namespace vk = platform::vk;

core::Status send_all(platform::InputSynth& input, const std::vector<Input>& records) {
  return all_sent(input.send_input(records), records.size());
}

void send_one(platform::InputSynth& input, const Input& record) {
  (void)input.send_input(std::span<const Input>(&record, 1));
}

}  // namespace

core::Status all_sent(std::uint32_t sent, std::size_t count) {
  if (sent >= count) return {};
  return core::Error("SendInput only sent " + std::to_string(sent) + " of " +
                     std::to_string(count) + " events");
}

core::Status send_backspaces(platform::InputSynth& input, std::size_t n) {
  if (n == 0) return {};
  std::vector<Input> records;
  records.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    records.emplace_back(key_down(vk::back));
    records.emplace_back(key_up(vk::back));
  }
  return send_all(input, records);
}

core::Status send_ctrl_key(platform::InputSynth& input, platform::VirtualKey key) {
  // Ctrl goes down first and up last, so the key's press and release both fall inside it.
  return send_all(input, {key_down(vk::control), key_down(key), key_up(key), key_up(vk::control)});
}

core::Status send_ctrl_v(platform::InputSynth& input) {
  return send_ctrl_key(input, vk::letter('V'));
}

void tap_backspaces(platform::InputSynth& input, core::Clock& clock, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    send_one(input, key_down(vk::back));
    send_one(input, key_up(vk::back));
    // Follows the last tap too: 4 Backspaces take 20 ms, and the caller's next key does not come
    // right behind them.
    clock.sleep(std::chrono::milliseconds(5));
  }
}

void tap_ctrl_v(platform::InputSynth& input, core::Clock& clock) {
  send_one(input, key_down(vk::lcontrol));
  send_one(input, key_down(vk::letter('V')));
  // V stays down through the pause, with Ctrl held around it.
  clock.sleep(std::chrono::milliseconds(10));
  send_one(input, key_up(vk::letter('V')));
  send_one(input, key_up(vk::lcontrol));
}

void press_release_key(platform::InputSynth& input, platform::VirtualKey key) {
  send_one(input, key_down(key));
  send_one(input, key_up(key));
}

void wait_until_keys_up(platform::InputSynth& input, core::Clock& clock,
                        std::span<const platform::VirtualKey> keys,
                        std::chrono::milliseconds limit) {
  constexpr std::chrono::milliseconds check{5};
  // Adds up the sleeps instead of reading the clock: a limit of 500 ms gives at most 100 looks,
  // and a limit of 0 gives none. Running out of time returns just as success does, so the caller
  // goes on even with a key still down.
  for (std::chrono::milliseconds waited{0}; waited < limit; waited += check) {
    if (!input.any_key_down(keys)) return;
    clock.sleep(check);
  }
}

void wait_until_user_modifiers_up(platform::InputSynth& input, core::Clock& clock) {
  constexpr platform::VirtualKey modifiers[] = {vk::shift, vk::control, vk::menu, vk::lwin,
                                                vk::rwin};
  wait_until_keys_up(input, clock, modifiers, modifiers_let_go_limit);
}

}  // namespace quillet::expansion
