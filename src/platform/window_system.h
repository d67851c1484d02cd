// Top-level windows of the desktop: the foreground window and its title, class,
// rectangle and owning thread/process; the GUI thread's focus and caret; client-to-
// screen conversion; bringing a window to the front; window placement; the work
// area of a monitor; how a window takes a paste from the keyboard; and the
// edit-control messages (sent with SendMessageW, answered by the window's owner).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/geometry.h"

namespace quillet::platform {

// A window handle (HWND); 0 is no window. Logged as a signed integer.
struct WindowHandle {
  std::uintptr_t value = 0;

  explicit operator bool() const { return value != 0; }
  std::int64_t as_signed() const { return static_cast<std::int64_t>(value); }
  friend auto operator<=>(const WindowHandle&, const WindowHandle&) = default;
};

struct WindowThread {
  std::uint32_t thread_id = 0;
  std::uint32_t process_id = 0;
};

// GetGUIThreadInfo's answer (GUITHREADINFO).
struct GuiThreadInfo {
  std::uint32_t flags = 0;
  WindowHandle active{};
  WindowHandle focus{};
  WindowHandle capture{};
  WindowHandle caret_window{};
  Rect caret_rect{};  // in the caret window's client coordinates
};

// Insert-after values and flags of SetWindowPos.
namespace hwnd_insert {
inline constexpr WindowHandle top{0};
inline constexpr WindowHandle topmost{static_cast<std::uintptr_t>(-1)};
inline constexpr WindowHandle notopmost{static_cast<std::uintptr_t>(-2)};
}  // namespace hwnd_insert
namespace swp {
inline constexpr std::uint32_t nosize = 0x0001;
inline constexpr std::uint32_t nomove = 0x0002;
inline constexpr std::uint32_t nozorder = 0x0004;
inline constexpr std::uint32_t noactivate = 0x0010;
inline constexpr std::uint32_t showwindow = 0x0040;
}  // namespace swp

// EM_GETSEL: start and end of the selection in UTF-16 units.
struct EditSelection {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const EditSelection&, const EditSelection&) = default;
};

// How an application takes a paste from the keyboard: Ctrl+V; Ctrl+Shift+V
// (terminals, to which Ctrl+V is a key for the program running in them); or
// from no key at all, so that the text must be typed.
enum class PasteKeys { ctrl_v, ctrl_shift_v, type_text };

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // GetForegroundWindow; an empty handle when there is none.
  virtual WindowHandle foreground_window() = 0;
  // GetWindowThreadProcessId; nothing for a window that does not exist.
  virtual std::optional<WindowThread> window_thread(WindowHandle window) = 0;
  // GetGUIThreadInfo for a thread; nothing when the call fails.
  virtual std::optional<GuiThreadInfo> gui_thread_info(std::uint32_t thread_id) = 0;
  // GetClassNameW / GetWindowTextW into a buffer of `max_units` UTF-16 units: at
  // most max_units - 1 units, as the window holds them (unpaired surrogates kept).
  virtual std::u16string class_name(WindowHandle window, std::size_t max_units) = 0;
  virtual std::u16string window_text(WindowHandle window, std::size_t max_units) = 0;
  // GetWindowRect; nothing when it fails.
  virtual std::optional<Rect> window_rect(WindowHandle window) = 0;
  // ClientToScreen; nothing when it fails.
  virtual std::optional<Point> client_to_screen(WindowHandle window, Point client) = 0;
  // SetForegroundWindow; the call's BOOL result.
  virtual bool set_foreground_window(WindowHandle window) = 0;
  // SetWindowPos; false when it fails.
  virtual bool set_window_pos(WindowHandle window, WindowHandle insert_after, Rect placement,
                              std::uint32_t swp_flags) = 0;
  // The work area (the screen less the desktop's panels) of the monitor that
  // holds the point, or of the nearest one (MonitorFromPoint with
  // MONITOR_DEFAULTTONEAREST, then GetMonitorInfo's rcWork); nothing when it
  // cannot be read.
  virtual std::optional<Rect> work_area(Point point) = 0;
  // How the window takes a paste from the keyboard.
  virtual PasteKeys paste_keys(WindowHandle window) = 0;

  // Edit-control messages. A window that does not handle them answers as the
  // default window procedure does: zeros, empty text, nothing done.
  virtual EditSelection em_getsel(WindowHandle window) = 0;
  virtual void em_setsel(WindowHandle window, std::int32_t start, std::int32_t end) = 0;
  virtual std::size_t wm_gettextlength(WindowHandle window) = 0;
  // WM_GETTEXT into a buffer of `max_units` units: at most max_units - 1 units.
  virtual std::u16string wm_gettext(WindowHandle window, std::size_t max_units) = 0;
  virtual void wm_copy(WindowHandle window) = 0;
  virtual void wm_cut(WindowHandle window) = 0;
};

}  // namespace quillet::platform
