// The application handle that native code uses to reach the shell: the webview
// windows by label (show, hide, focus, minimise, visibility, placement, size,
// always on top, centring, native handle, window events), events to every
// window or to one, the clipboard plugin's plain text, the tray icon, native
// dialogs, tasks posted to the main loop, and the exit request. Every operation
// may fail; callers decide whether to care. Any thread may use the handle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/window_system.h"
#include "shell/dialogs.h"
#include "shell/geometry.h"
#include "shell/tray.h"
#include "shell/window_event.h"

namespace quillet::shell {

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
  virtual core::Status minimize() = 0;
  virtual core::Status unminimize() = 0;
  virtual core::Result<bool> is_minimized() = 0;
  // Sets the outer size.
  virtual core::Status set_size(PhysicalSize size) = 0;
  // Lets the user move the window with the mouse button held down now, as a
  // press on a title bar does; the move ends when the button is let go.
  // Nothing happens when no button is held.
  virtual core::Status start_dragging() = 0;
  // Adds a handler for the window's events; handlers run on the main thread in
  // the order added, and live as long as the window.
  virtual void on_window_event(WindowEventHandler handler) = 0;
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

  // Emits the event to the one window with this label.
  virtual core::Status emit_to(std::string_view label, std::string_view event,
                               std::optional<std::string_view> payload_json) = 0;

  // Puts the icon into the notification area, replacing an earlier one. Fails
  // when the icon or its menu cannot be made.
  virtual core::Result<TrayPresence> set_tray(TrayIcon icon) = 0;

  // Native dialogs; each callback runs once, on the main thread.
  virtual void show_message(MessageDialog dialog, MessageClosed closed) = 0;
  virtual void ask_confirm(ConfirmDialog dialog, ConfirmAnswered answered) = 0;
  virtual void pick_file_to_open(FileDialog dialog, FilePicked picked) = 0;
  virtual void pick_file_to_save(FileDialog dialog, FilePicked picked) = 0;

  // Runs the task on the main thread, after the work it is doing now; false
  // (the task is dropped) once the main loop has ended.
  virtual bool post(std::function<void()> task) = 0;
  // Ends the main loop; the program then ends with the code. The first request
  // wins.
  virtual void request_exit(int code) = 0;
};

// An event name is not empty and holds only ASCII letters, digits, '-', '/', ':'
// and '_'.
bool is_valid_event_name(std::string_view name);

}  // namespace quillet::shell
