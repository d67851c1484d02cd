// UI Automation answered through AT-SPI, the accessibility interface of GTK, Qt
// and the browsers. The focused element is the FOCUSED accessible of the active
// window; its caret range is the caret offset's character box (the box of the
// character before it, at its right edge, when the caret ends the text), its
// selection the first selected range's box (the caret's when nothing is
// selected); roles map to control types (atspi_roles.h), the tree walk follows
// the accessibles' children. AT-SPI elements carry no class name: it is empty.
//
// All AT-SPI calls run on one thread of the process with a main context of its
// own, so that the toolkit of the program (its main loop) never meets them.
// Sessions open only when the accessibility bus can be reached; it is looked up
// as the AT-SPI library does (AT_SPI_BUS_ADDRESS, the display's AT_SPI_BUS
// property, the session bus) and tried first, since the library ends the
// process when it cannot connect. Without a bus, a later session looks again
// (every few seconds at most).
#pragma once

#include <memory>

#include "platform/ui_automation.h"

namespace quillet::platform::x11 {

class AtspiAutomation final : public UiAutomation {
 public:
  AtspiAutomation();
  ~AtspiAutomation() override;

  // Nothing when the accessibility bus cannot be reached.
  std::unique_ptr<AutomationSession> open_session() override;

  struct Worker;
};

}  // namespace quillet::platform::x11
