// The application handle for tests: windows held as plain state (visible,
// focused, position, size, always on top, native handle), every window action and
// every emitted event recorded in order, the clipboard plugin backed by a given
// clipboard (or unavailable), and injected failures per window and for emission.
//
// Attached to a `WindowHost` (a simulated desktop), the windows are also the
// desktop's windows: shown ones take clicks, a focused one has the keyboard,
// and the focus is the desktop's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "shell/app_handle.h"

namespace quillet::shell::sim {

struct WindowState {
  bool visible = false;
  bool focused = false;
  PhysicalPosition position{};
  PhysicalSize size{800, 600};
  bool always_on_top = false;
  platform::WindowHandle native_handle{};
};

struct EmittedEvent {
  std::string name{};
  std::optional<std::string> payload{};  // JSON text; nothing without a payload
  friend bool operator==(const EmittedEvent&, const EmittedEvent&) = default;
};

// The desktop side of the application's windows.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // A new desktop window for the label, hidden; its handle.
  virtual platform::WindowHandle add(std::string_view label, const WindowState& state) = 0;
  virtual void show(platform::WindowHandle window) = 0;
  virtual void hide(platform::WindowHandle window) = 0;
  // Brings the window to the front with the keyboard focus.
  virtual void focus(platform::WindowHandle window) = 0;
  virtual bool has_focus(platform::WindowHandle window) = 0;
  virtual void place(platform::WindowHandle window, PhysicalPosition position,
                     PhysicalSize size) = 0;
  virtual void set_topmost(platform::WindowHandle window, bool topmost) = 0;
};

class RecordingApp final : public AppHandle {
 public:
  static constexpr PhysicalSize screen_size{1920, 1080};

  RecordingApp();
  ~RecordingApp() override;

  std::shared_ptr<AppWindow> window(std::string_view label) override;
  core::Status emit(std::string_view event, std::optional<std::string_view> payload_json) override;
  core::Result<std::string> read_clipboard_text() override;
  core::Status write_clipboard_text(std::string_view text) override;

  // Scripting.
  void add_window(std::string label, WindowState state = {});
  // The application's five windows, hidden, at their configured sizes: "main"
  // 1000 x 700, "popup" 320 x 300, "genius-builder" 500 x 400, "context-menu"
  // 220 x 170, "capslock-indicator" 24 x 24.
  void add_standard_windows();
  void remove_window(std::string_view label);
  // Every operation on the window fails.
  void fail_window(std::string_view label, bool fail);
  void fail_emit(bool fail);
  // The clipboard behind the clipboard plugin; nothing makes it unavailable.
  void set_clipboard(platform::Clipboard* clipboard);
  // Puts the windows, those added so far and later ones, on the host; their
  // native handles become the host's. The host must outlive the application.
  void attach(WindowHost& host);

  // Records.
  std::optional<WindowState> state(std::string_view label) const;
  // Window actions in order, as "popup.show", "popup.set_position(10, 20)",
  // "popup.set_always_on_top(true)", "genius-builder.center", "main.set_focus".
  std::vector<std::string> actions() const;
  std::vector<EmittedEvent> events() const;
  std::vector<std::string> event_names() const;
  void clear_records();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace quillet::shell::sim
