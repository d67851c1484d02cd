// UI Automation answered through AT-SPI, the accessibility interface of GTK, Qt
// and the browsers. The focused element is the FOCUSED accessible of the active
// window; its caret range is the caret offset's character box (the box of the
// character before it, at its right edge, when the caret ends the text), its
// selection the first selected range's box (the caret's when nothing is
// selected); roles map to control types (atspi_roles.h), the tree walk follows
// the accessibles' children. AT-SPI elements carry no class name: it is empty.
//
// The AT-SPI objects are asked over a private connection to the accessibility
// bus (atspi_bus.h), on one thread of the process with a main context of its
// own; a call that takes too long counts as failed, and a session's calls end
// together after a time budget. Each call waits for the application's main
// loop, busy just then with the key it was typed: the focused accessible a
// walk found is kept, and a later session takes it again with two calls
// (its window still active, it still focused) while the foreground window's
// process is the same. Quillet's own windows are never asked: while
// the foreground window belongs to this process there is no session, and the
// applications of this process are passed over (the caret lookup then falls
// back). Without an accessibility bus there is no session either; a later
// session looks again (every few seconds at most).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui_automation.h"
#include "platform/window_system.h"

namespace quillet::platform::x11 {

// The process that shows the foreground window; nothing when unknown.
using ForegroundProcess = std::function<std::optional<std::uint32_t>()>;
// The foreground window's process as the windows tell it (_NET_WM_PID on X);
// `windows` must outlive the function.
ForegroundProcess foreground_process_of(WindowSystem& windows);

class AtspiAutomation final : public UiAutomation {
 public:
  explicit AtspiAutomation(ForegroundProcess foreground_process);
  ~AtspiAutomation() override;

  // Nothing when the accessibility bus cannot be reached or one of this
  // process's windows is in front.
  std::unique_ptr<AutomationSession> open_session() override;

  struct Worker;

 private:
  ForegroundProcess foreground_process_;
};

}  // namespace quillet::platform::x11
