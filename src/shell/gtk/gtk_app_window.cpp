/*
 * Wraps one GTK window around a web view and lets other threads use it. Setters record the wanted
 * value in state_ under the mutex where there is one to record, then send the GTK work to the main
 * thread through on_main. Getters read only state_, so they answer without waiting for GTK. GTK's
 * signals bring the real position, size, focus and minimized state back into state_, and all but
 * the minimized state are passed on to the registered handlers. Positions and sizes in state_ are
 * physical pixels, while GTK works in logical ones, so values are multiplied or divided by scale()
 * on the way.
 */
#include "shell/gtk/gtk_app_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <utility>

#include "shell/gtk/window_frame.h"
#include "shell/gtk/window_paint.h"
#include "shell/gtk/x11_window_id.h"

namespace quillet::shell::gtk {
namespace {

core::Error ended() {
  return core::Error("The application has ended");
}

}  // namespace

GtkAppWindow::GtkAppWindow(const WindowConfig& config, MainThread& main)
    : config_(config), main_(main) {}

GtkAppWindow::~GtkAppWindow() = default;

// Main thread only, and harmless when repeated. Destroying the window takes the contained view
// with it, so both pointers are cleared; a null window_ also turns tasks still queued by on_main
// into no-ops.
void GtkAppWindow::destroy() {
  if (!window_) return;
  gtk_widget_destroy(window_);
  window_ = nullptr;
  view_ = nullptr;
}

std::shared_ptr<GtkAppWindow> GtkAppWindow::create(const WindowConfig& config, WebKitWebView* view,
                                                   MainThread& main) {
  std::shared_ptr<GtkAppWindow> self(new GtkAppWindow(config, main));
  // on_main makes its weak pointer from self_, so this has to be set before any setter is called.
  self->self_ = self;
  self->view_ = view;
  // A window that never takes the keyboard (the suggestions, the Caps Lock
  // dot) is one the window manager leaves alone: a manager that gives each
  // new window the focus (i3) would take it from the application typed into.
  GtkWidget* widget = gtk_window_new(config.takes_focus ? GTK_WINDOW_TOPLEVEL : GTK_WINDOW_POPUP);
  self->window_ = widget;
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, config.title.c_str());
  set_up_frame(window, config);
  gtk_window_set_default_size(window, static_cast<gint>(config.width),
                              static_cast<gint>(config.height));
  // One minimum may be given without the other; the missing one becomes 0, which sets no limit in
  // that direction.
  if (config.min_width || config.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<gint>(config.min_width.value_or(0));
    geometry.min_height = static_cast<gint>(config.min_height.value_or(0));
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window, config.resizable);
  if (config.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, !config.in_taskbar);
  gtk_window_set_skip_pager_hint(window, !config.in_taskbar);
  if (!config.takes_focus) {
    gtk_window_set_accept_focus(window, FALSE);
    gtk_window_set_focus_on_map(window, FALSE);
  }
  set_up_background(window, view, config);
  redraw_whole_after_partial_draws(view);
  // Dropped files would reach the page's view through the window.
  gtk_drag_dest_unset(widget);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));

  // The callbacks receive a plain pointer that holds no reference, so the object must stay alive
  // for as long as the widget can send signals.
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), self.get());
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), self.get());
  g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus_out), self.get());
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), self.get());
  g_signal_connect(widget, "window-state-event", G_CALLBACK(on_window_state), self.get());

  // Realizing creates the underlying GDK window without showing it. The window manager hints and
  // the X11 id both need that window, so they come after this step.
  gtk_widget_realize(widget);
  tell_window_manager(window, config);
  self->handle_.value = x11_window_id(widget);
  self->state_.always_on_top = config.always_on_top;
  // The configured size is logical: a width of 400 at scale 2 is stored as 800.
  self->state_.size = {config.width * static_cast<std::uint32_t>(self->scale()),
                       config.height * static_cast<std::uint32_t>(self->scale())};
  return self;
}

// At least 1, also without a window, so callers can divide by it.
int GtkAppWindow::scale() const {
  return window_ ? std::max(1, gtk_widget_get_scale_factor(window_)) : 1;
}

// Success means that the task was accepted, not that it took effect: the task is skipped if the
// object or its window is gone by the time it runs. The weak pointer keeps a queued task from
// prolonging the object's life.
core::Status GtkAppWindow::on_main(std::function<void(GtkAppWindow&)> task) {
  std::weak_ptr<GtkAppWindow> weak = self_;
  if (!main_.run([weak, task = std::move(task)] {
        const std::shared_ptr<GtkAppWindow> self = weak.lock();
        if (self && self->window_) task(*self);
      })) {
    return ended();
  }
  return {};
}

// The change runs with the mutex held, so it must not call a getter, dispatch or update again: the
// mutex is not recursive.
template <class Change>
void GtkAppWindow::update(Change&& change) {
  const std::lock_guard lock(mutex_);
  change(state_);
}

core::Status GtkAppWindow::show() {
  // Recorded before the GTK work, so is_visible answers true as soon as show has returned, even if
  // the window is not on screen yet.
  update([](State& s) { s.visible = true; });
  return on_main([](GtkAppWindow& w) {
    if (!gtk_widget_get_visible(w.window_)) show_once_painted(w.window_, w.view_);
    // Presenting asks for the keyboard, so a window that takes no focus is only shown.
    if (w.config_.takes_focus) gtk_window_present(GTK_WINDOW(w.window_));
  });
}

core::Status GtkAppWindow::hide() {
  update([](State& s) {
    s.visible = false;
    // A hidden window cannot hold the focus; clearing the flag here avoids waiting for the
    // focus-out signal.
    s.focused = false;
  });
  return on_main([](GtkAppWindow& w) { hide_window(w.window_); });
}

core::Status GtkAppWindow::set_focus() {
  return on_main([](GtkAppWindow& w) {
    gtk_window_present(GTK_WINDOW(w.window_));
    if (GdkWindow* gdk = gtk_widget_get_window(w.window_)) gdk_window_focus(gdk, GDK_CURRENT_TIME);
  });
}

core::Result<bool> GtkAppWindow::is_visible() {
  const std::lock_guard lock(mutex_);
  return state_.visible;
}

core::Result<bool> GtkAppWindow::is_focused() {
  const std::lock_guard lock(mutex_);
  return state_.focused;
}

core::Status GtkAppWindow::set_position(PhysicalPosition position) {
  update([position](State& s) { s.position = position; });
  return on_main([position](GtkAppWindow& w) {
    const int scale = w.scale();
    // The division drops the remainder: x = 301 at scale 2 moves the window to 150, which
    // on_configure would report back as 300.
    gtk_window_move(GTK_WINDOW(w.window_), position.x / scale, position.y / scale);
  });
}

core::Result<PhysicalPosition> GtkAppWindow::outer_position() {
  const std::lock_guard lock(mutex_);
  return state_.position;
}

core::Result<PhysicalSize> GtkAppWindow::outer_size() {
  const std::lock_guard lock(mutex_);
  return state_.size;
}

core::Status GtkAppWindow::set_always_on_top(bool on_top) {
  update([on_top](State& s) { s.always_on_top = on_top; });
  return on_main(
      [on_top](GtkAppWindow& w) { gtk_window_set_keep_above(GTK_WINDOW(w.window_), on_top); });
}

core::Status GtkAppWindow::center() {
  return on_main([](GtkAppWindow& w) {
    GdkDisplay* display = gtk_widget_get_display(w.window_);
    GdkWindow* gdk = gtk_widget_get_window(w.window_);
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk)
                              : gdk_display_get_primary_monitor(display);
    // Not every display names a primary monitor, so the first one is the fallback; with no monitor
    // at all the window stays where it is.
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    gint width = 0;
    gint height = 0;
    gtk_window_get_size(GTK_WINDOW(w.window_), &width, &height);
    // The work area leaves out panels and may not start at 0. With area.x = 100, area.width = 1800
    // and a window 800 wide, x is 100 + 500 = 600, stored as 1200 at scale 2.
    const gint x = area.x + (area.width - width) / 2;
    const gint y = area.y + (area.height - height) / 2;
    gtk_window_move(GTK_WINDOW(w.window_), x, y);
    const int scale = w.scale();
    w.update([&](State& s) { s.position = {x * scale, y * scale}; });
  });
}

core::Result<platform::WindowHandle> GtkAppWindow::native_handle() {
  // The handle is set once in create, before the window is handed out, so it is read without the
  // mutex.
  if (!handle_) return core::Error("The window has no X11 handle");
  return handle_;
}

core::Status GtkAppWindow::minimize() {
  // state_ is left alone here: minimized turns true only when on_window_state hears that the
  // window was iconified.
  return on_main([](GtkAppWindow& w) { gtk_window_iconify(GTK_WINDOW(w.window_)); });
}

core::Status GtkAppWindow::unminimize() {
  update([](State& s) { s.minimized = false; });
  return on_main([](GtkAppWindow& w) { gtk_window_deiconify(GTK_WINDOW(w.window_)); });
}

core::Result<bool> GtkAppWindow::is_minimized() {
  const std::lock_guard lock(mutex_);
  return state_.minimized;
}

core::Status GtkAppWindow::set_size(PhysicalSize size) {
  update([size](State& s) { s.size = size; });
  return on_main([size](GtkAppWindow& w) {
    const int scale = w.scale();
    // GTK needs a size of at least 1: a width of 1 at scale 2 divides to 0 and is raised to 1,
    // while 801 becomes 400.
    const gint width = std::max<gint>(1, size.width / scale);
    const gint height = std::max<gint>(1, size.height / scale);
    // GTK holds a window that the user cannot resize at its size request (its
    // default size, at first): that request is its size.
    if (!w.config_.resizable) gtk_widget_set_size_request(w.window_, width, height);
    gtk_window_resize(GTK_WINDOW(w.window_), width, height);
  });
}

// The request carries no mouse event, so the pointer's position and held button are read from the
// display when the task runs.
core::Status GtkAppWindow::start_dragging() {
  return on_main([](GtkAppWindow& w) {
    GdkDisplay* display = gtk_widget_get_display(w.window_);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    gint x = 0;
    gint y = 0;
    GdkModifierType held{};
    // Asked relative to the root window because the move drag expects root coordinates.
    gdk_window_get_device_position(gdk_screen_get_root_window(gtk_widget_get_screen(w.window_)),
                                   pointer, &x, &y, &held);
    gint button = 0;
    for (const auto& [mask, number] :
         {std::pair{GDK_BUTTON1_MASK, 1}, std::pair{GDK_BUTTON2_MASK, 2},
          std::pair{GDK_BUTTON3_MASK, 3}}) {
      // The lowest held button wins: with buttons 1 and 3 down, the drag follows button 1.
      if ((held & mask) != 0) {
        button = number;
        break;
      }
    }
    // By now the user may have let go, and a drag without a held button would have no release to
    // end it.
    if (button == 0) return;
    gtk_window_begin_move_drag(GTK_WINDOW(w.window_), button, x, y, gtk_get_current_event_time());
  });
}

void GtkAppWindow::on_window_event(WindowEventHandler handler) {
  const std::lock_guard lock(mutex_);
  handlers_.push_back(std::move(handler));
}

// Handlers are called on a copy with the mutex free, so they may call the getters or register
// another handler; one added during the dispatch first sees the next event. The event is passed by
// reference, so a handler can set prevent_close for on_delete to read.
void GtkAppWindow::dispatch(WindowEvent& event) {
  std::vector<WindowEventHandler> handlers;
  {
    const std::lock_guard lock(mutex_);
    handlers = handlers_;
  }
  for (const WindowEventHandler& handler : handlers) handler(event);
}

int GtkAppWindow::on_delete(GtkWidget*, void*, void* data) {
  auto& self = *static_cast<GtkAppWindow*>(data);
  WindowEvent event{WindowEventKind::close_requested};
  self.dispatch(event);
  // Windows are never destroyed while the program runs: a close that no
  // handler keeps hides the window.
  if (!event.prevent_close) (void)self.hide();
  // TRUE stops GTK's default handling, which would destroy the window.
  return TRUE;
}

int GtkAppWindow::on_focus_in(GtkWidget*, void*, void* data) {
  auto& self = *static_cast<GtkAppWindow*>(data);
  // The state changes before the handlers run, so a handler that asks is_focused gets the new
  // answer.
  self.update([](State& s) { s.focused = true; });
  WindowEvent event{WindowEventKind::focused};
  self.dispatch(event);
  // FALSE lets GTK go on with its own focus handling.
  return FALSE;
}

int GtkAppWindow::on_focus_out(GtkWidget*, void*, void* data) {
  auto& self = *static_cast<GtkAppWindow*>(data);
  self.update([](State& s) { s.focused = false; });
  WindowEvent event{WindowEventKind::unfocused};
  self.dispatch(event);
  return FALSE;
}

int GtkAppWindow::on_configure(GtkWidget* widget, void*, void* data) {
  auto& self = *static_cast<GtkAppWindow*>(data);
  const int scale = self.scale();
  // The window as the user sees it: a shadow that GTK draws around it lies
  // outside.
  gint x = 0;
  gint y = 0;
  gint width = 0;
  gint height = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  const PhysicalPosition position{x * scale, y * scale};
  const PhysicalSize size{static_cast<std::uint32_t>(width * scale),
                          static_cast<std::uint32_t>(height * scale)};
  bool moved = false;
  bool resized = false;
  // Compares and stores under one lock, then reports after it is released. Since set_position and
  // set_size store their values first, a change that lands exactly as requested finds no
  // difference and sends no event. A single signal can send both moved and resized, in that order.
  self.update([&](State& s) {
    moved = s.position != position;
    resized = s.size != size;
    s.position = position;
    s.size = size;
  });
  if (moved) {
    WindowEvent event{WindowEventKind::moved};
    self.dispatch(event);
  }
  if (resized) {
    WindowEvent event{WindowEventKind::resized};
    self.dispatch(event);
  }
  return FALSE;
}

int GtkAppWindow::on_window_state(GtkWidget*, void* raw, void* data) {
  auto& self = *static_cast<GtkAppWindow*>(data);
  const auto* state = static_cast<GdkEventWindowState*>(raw);
  // Every state change arrives here, not just iconifying, so the flag is recomputed from the full
  // new state each time.
  self.update([state](State& s) {
    s.minimized = (state->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
  return FALSE;
}

}  // namespace quillet::shell::gtk
