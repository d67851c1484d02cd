// One window of the GTK shell: a frameless GtkWindow holding its page's web
// view, with the flags of its configuration (size, minimum size, centring,
// resizing, focus on show, keep-above, taskbar; the frame, shadow, minimising
// and icon as window_frame.h sets them; background and transparency, and
// showing once the page has painted, as window_paint.h does). Any thread may
// use it: GTK calls run on the main thread (posted there from other threads),
// and the answers come from state the window's own signals keep current, so no
// caller ever waits for the main thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app_handle.h"
#include "shell/gtk/main_thread.h"
#include "shell/window_config.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace quillet::shell::gtk {

class GtkAppWindow final : public AppWindow {
 public:
  // Main thread only. The window is realised, hidden, and holds the view.
  static std::shared_ptr<GtkAppWindow> create(const WindowConfig& config, WebKitWebView* view,
                                              MainThread& main);
  ~GtkAppWindow() override;

  std::string label() const override { return config_.label; }
  core::Status show() override;
  core::Status hide() override;
  core::Status set_focus() override;
  core::Result<bool> is_visible() override;
  core::Result<bool> is_focused() override;
  core::Status set_position(PhysicalPosition position) override;
  core::Result<PhysicalPosition> outer_position() override;
  core::Result<PhysicalSize> outer_size() override;
  core::Status set_always_on_top(bool on_top) override;
  core::Status center() override;
  core::Result<platform::WindowHandle> native_handle() override;
  core::Status minimize() override;
  core::Status unminimize() override;
  core::Result<bool> is_minimized() override;
  core::Status set_size(PhysicalSize size) override;
  core::Status start_dragging() override;
  void on_window_event(WindowEventHandler handler) override;

  // Main thread only: the window's widgets, until destroy() ends them (the
  // window object may live on in other threads' hands, doing nothing).
  void destroy();
  GtkWidget* widget() const { return window_; }
  WebKitWebView* view() const { return view_; }

 private:
  struct State {
    bool visible = false;
    bool focused = false;
    bool minimized = false;
    bool always_on_top = false;
    PhysicalPosition position{};
    PhysicalSize size{};
  };

  GtkAppWindow(const WindowConfig& config, MainThread& main);
  core::Status on_main(std::function<void(GtkAppWindow&)> task);
  template <class Change>
  void update(Change&& change);
  void dispatch(WindowEvent& event);
  int scale() const;

  static int on_delete(GtkWidget*, void*, void* self);
  static int on_focus_in(GtkWidget*, void*, void* self);
  static int on_focus_out(GtkWidget*, void*, void* self);
  static int on_configure(GtkWidget*, void*, void* self);
  static int on_window_state(GtkWidget*, void*, void* self);

  const WindowConfig config_;
  MainThread& main_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  platform::WindowHandle handle_{};
  std::weak_ptr<GtkAppWindow> self_;
  mutable std::mutex mutex_;
  State state_;
  std::vector<WindowEventHandler> handlers_;
};

}  // namespace quillet::shell::gtk
