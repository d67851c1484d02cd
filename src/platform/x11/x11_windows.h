// The windows of an X display as the desktop's callers know them. A window
// handle is the X window id. The foreground window is _NET_ACTIVE_WINDOW while a
// window manager runs (one that names itself through _NET_SUPPORTING_WM_CHECK),
// else the focus window walked up to its top-level window (the window under the
// pointer when the focus follows it). Titles come from _NET_WM_NAME, else
// WM_NAME; the class is WM_CLASS's class part; the process is _NET_WM_PID. X
// has no threads of windows: a window's "thread" is the window itself, and the
// GUI-thread query reports the top-level window and the focus, and no caret. No
// window answers the edit-control messages. The work area comes from RandR and
// _NET_WORKAREA (work_area.h); how a window pastes, from its class
// (terminal_paste.h).
#pragma once

#include <memory>
#include <string>

#include "platform/system_error.h"
#include "platform/window_system.h"

namespace quillet::platform::x11 {

class X11Windows final : public WindowSystem {
 public:
  static SysResult<std::unique_ptr<X11Windows>> open(const std::string& display_name);
  ~X11Windows() override;

  WindowHandle foreground_window() override;
  std::optional<WindowThread> window_thread(WindowHandle window) override;
  std::optional<GuiThreadInfo> gui_thread_info(std::uint32_t thread_id) override;
  std::u16string class_name(WindowHandle window, std::size_t max_units) override;
  std::u16string window_text(WindowHandle window, std::size_t max_units) override;
  std::optional<Rect> window_rect(WindowHandle window) override;
  std::optional<Point> client_to_screen(WindowHandle window, Point client) override;
  bool set_foreground_window(WindowHandle window) override;
  bool set_window_pos(WindowHandle window, WindowHandle insert_after, Rect placement,
                      std::uint32_t swp_flags) override;
  std::optional<Rect> work_area(Point point) override;
  PasteKeys paste_keys(WindowHandle window) override;
  EditSelection em_getsel(WindowHandle window) override;
  void em_setsel(WindowHandle window, std::int32_t start, std::int32_t end) override;
  std::size_t wm_gettextlength(WindowHandle window) override;
  std::u16string wm_gettext(WindowHandle window, std::size_t max_units) override;
  void wm_copy(WindowHandle window) override;
  void wm_cut(WindowHandle window) override;

 private:
  struct Impl;
  explicit X11Windows(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::platform::x11
