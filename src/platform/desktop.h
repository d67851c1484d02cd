// The desktop the typing engine works on: one object giving every platform
// service. Backends: the simulated desktop (platform/sim), X11, win32.
#pragma once

#include "platform/clipboard.h"
#include "platform/input_hook.h"
#include "platform/input_synth.h"
#include "platform/java_access_bridge.h"
#include "platform/programs.h"
#include "platform/system_cursors.h"
#include "platform/ui_automation.h"
#include "platform/window_system.h"

namespace quillet::platform {

class Desktop {
 public:
  virtual ~Desktop() = default;

  virtual InputHook& hook() = 0;
  virtual InputSynth& input() = 0;
  virtual WindowSystem& windows() = 0;
  virtual Clipboard& clipboard() = 0;
  virtual SystemCursors& cursors() = 0;
  virtual UiAutomation& automation() = 0;
  virtual JavaAccessBridge& java_bridge() = 0;
  virtual Programs& programs() = 0;
};

}  // namespace quillet::platform
