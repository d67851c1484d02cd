// The application handle that native code uses to reach the shell: the webview
// windows by label (show, hide, focus, visibility, placement, always on top,
// centring, native handle), events to every window, and the clipboard plugin's
// plain text. Every operation may fail; callers decide whether to care.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/window_system.h"

namespace quillet::shell {

// Screen position and size in physical pixels.
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

// One webview window of the application.
class AppWindow {
 public:
  virtual ~AppWindow() = default;

  virtual std::string label() const = 0;
  virtual core::Status show() = 0;
  virtual core::Status hide() = 0;
  virtual core::Status set_focus() = 0;
  virtual core::Result<bool> is_visible() = 0;
  virtual core::Result<bool> is_focused() = 0;
  // Moves the window's top-left corner (outer frame) to the position.
  virtual core::Status set_position(PhysicalPosition position) = 0;
  virtual core::Result<PhysicalPosition> outer_position() = 0;
  virtual core::Result<PhysicalSize> outer_size() = 0;
  virtual core::Status set_always_on_top(bool on_top) = 0;
  // Centres the window on the screen that holds it.
  virtual core::Status center() = 0;
  // The window's native handle, for desktop calls such as SetWindowPos.
  virtual core::Result<platform::WindowHandle> native_handle() = 0;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // The window with this label, or nothing when the application has none.
  virtual std::shared_ptr<AppWindow> window(std::string_view label) = 0;
  // Emits the event to every window and to the application's own listeners.
  // `payload_json` is a JSON text; nothing sends the event without a payload.
  // Fails on an invalid name (see is_valid_event_name) or a failed emission.
  virtual core::Status emit(std::string_view event,
                            std::optional<std::string_view> payload_json) = 0;
  // The clipboard plugin: the clipboard's plain text, and writing plain text
  // (the clipboard is emptied first). Fail when the clipboard is not available.
  virtual core::Result<std::string> read_clipboard_text() = 0;
  virtual core::Status write_clipboard_text(std::string_view text) = 0;
};

// An event name is not empty and holds only ASCII letters, digits, '-', '/', ':'
// and '_'.
bool is_valid_event_name(std::string_view name);

}  // namespace quillet::shell
