// What the power-user workers reach: the desktop, the clock their waits run
// on, the values the engine's threads share (the count of workers sending
// keys), and the typed buffer's clear. All must outlive the workers.
#pragma once

#include <functional>

#include "core/clock.h"
#include "keyboard/shared/shared_values.h"
#include "platform/desktop.h"

namespace quillet::keyboard {

struct PowerUserServices {
  platform::Desktop& desktop;
  core::Clock& clock;
  SharedValues& values;
  // Clears the engine's typed buffer.
  std::function<void()> clear_typed_buffer;
};

}  // namespace quillet::keyboard
