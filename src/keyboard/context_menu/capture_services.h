// What the context menu and the capture workers reach: the desktop, the clock
// their waits run on, the values the engine's threads share (the window and
// mouse position of the last Alt+right click) and the application handle. All
// must outlive the workers.
#pragma once

#include <memory>

#include "core/clock.h"
#include "keyboard/shared/shared_values.h"
#include "platform/desktop.h"
#include "shell/app_handle.h"

namespace quillet::keyboard {

struct CaptureServices {
  platform::Desktop& desktop;
  core::Clock& clock;
  SharedValues& values;
  std::shared_ptr<shell::AppHandle> app;
};

}  // namespace quillet::keyboard
