// Finds the text caret of the window the user types in, so the popup and the
// genius builder can be placed beside it.
//
// Sources, in order, each answer checked for plausibility before it is taken:
// the Java Access Bridge (only for a foreground window of a Java
// application), the caret of the foreground window's GUI thread, UI
// Automation text patterns, UI Automation element bounds. The answer is the
// point just below the caret's left edge, in physical screen pixels, or none.
//
// The Java Access Bridge is loaded the first time a Java window is met, once
// for the locator's life; a failed load is not tried again. Safe to call from
// several threads at once; never call it on the hook thread (UI Automation
// and the bridge may take their time).
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "core/clock.h"
#include "platform/desktop.h"

namespace quillet::keyboard {

class CaretLocator {
 public:
  CaretLocator(platform::Desktop& desktop, core::Clock& clock);
  CaretLocator(const CaretLocator&) = delete;
  CaretLocator& operator=(const CaretLocator&) = delete;

  std::optional<platform::Point> locate_caret();

  // Whether the point can be a caret of the current foreground window: within
  // 50 pixels of its rectangle, but not where a caret reported at (0, 0) of
  // the window lands: within 19 pixels of the rectangle's top-left corner on
  // its frame (outside the client area; all of that square when the client
  // area cannot be read), or the client area's own top-left corner. So the
  // first text line of a window without a title bar is plausible. With no
  // foreground window: between -4999 and 9999 on both axes.
  bool is_plausible_caret_position(platform::Point point);

  // Loads the Java Access Bridge unless that was done (or tried) before.
  void init_java_access_bridge();

 private:
  std::optional<platform::Point> from_java_bridge(platform::WindowHandle window);
  std::optional<platform::Point> from_gui_thread();

  platform::WindowSystem& windows_;
  platform::UiAutomation& automation_;
  platform::JavaAccessBridge& java_bridge_;
  core::Clock& clock_;
  std::once_flag bridge_loaded_;
  std::shared_ptr<platform::JavaBridgeLibrary> bridge_;  // none when loading failed
};

}  // namespace quillet::keyboard
