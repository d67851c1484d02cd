// The synthesized input that the expansion and power snippet tests expect,
// as the records of one SendInput call.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/input_synth.h"

namespace quillet::testing_support {

// n Backspace presses and releases.
inline std::vector<platform::Input> backspaces(std::size_t n) {
  std::vector<platform::Input> out;
  for (std::size_t i = 0; i < n; ++i) {
    out.emplace_back(platform::key_down(platform::vk::back));
    out.emplace_back(platform::key_up(platform::vk::back));
  }
  return out;
}

// Ctrl down, V down, V up, Ctrl up.
inline const std::vector<platform::Input> kBatchedCtrlV = {
    platform::key_down(platform::vk::control), platform::key_down(platform::vk::letter('V')),
    platform::key_up(platform::vk::letter('V')), platform::key_up(platform::vk::control)};

}  // namespace quillet::testing_support
