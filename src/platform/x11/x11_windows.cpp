/*
 * Serves the WindowSystem interface with Xlib requests over the one connection that Impl owns. The
 * public methods that reach the display lock Impl's mutex first and then work through Impl's
 * helpers. The helpers do not lock, so they need the mutex held, and a locking method must not
 * call another one because std::mutex is not recursive. The two methods that change windows put an
 * ErrorTrap around their requests and take their result from it.
 */
#include "platform/x11/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <mutex>

#include "core/utf8.h"
#include "platform/utf16.h"
#include "platform/x11/terminal_paste.h"
#include "platform/x11/work_area.h"
#include "platform/x11/x11_connection.h"

namespace quillet::platform::x11 {
namespace {

// _NET_ACTIVE_WINDOW's source indication for a request made on the user's behalf.
constexpr long source_pager = 2;
constexpr long net_wm_state_add = 1;
constexpr long net_wm_state_remove = 0;

std::string latin1_to_utf8(std::string_view text) {
  std::u16string units;
  // The step through unsigned char keeps bytes from 0x80 up positive: 0xE9 becomes U+00E9, where a
  // signed char would widen to 0xFFE9.
  for (char c : text) units += static_cast<char16_t>(static_cast<unsigned char>(c));
  return utf16_to_utf8(units);
}

// A STRING property as text: UTF-8 when it is valid UTF-8 (many programs write
// that), else Latin-1 as the type says.
std::string string_text(std::string_view bytes) {
  // Pure ASCII reads the same either way, so the test matters only for higher bytes: a lone 0xE9
  // is not valid UTF-8 and goes through Latin-1.
  return core::is_valid_utf8(bytes) ? std::string(bytes) : latin1_to_utf8(bytes);
}

}  // namespace

struct X11Windows::Impl {
  std::mutex mutex;
  // Set by open() before the object is handed out; display() and root() dereference it without a
  // check.
  std::unique_ptr<X11Connection> connection;

  Display* display() const { return connection->display(); }
  Window root() const { return connection->root(); }

  // The first item of a WINDOW property, or nothing when it is absent or empty. A stored None
  // comes back as a value, so callers must still expect 0.
  std::optional<Window> window_property(Window window, const char* name) {
    const std::optional<Property> value =
        read_property(display(), window, connection->atom(name), XA_WINDOW);
    if (!value || value->items.empty()) return std::nullopt;
    return static_cast<Window>(value->items[0]);
  }

  bool exists(Window window) {
    XWindowAttributes attributes;
    return window != None && XGetWindowAttributes(display(), window, &attributes) != 0;
  }

  // A window manager that follows the extended hints runs.
  bool window_manager_runs() {
    // The root names a check window, and that window must name itself in turn. A property left on
    // the root by a manager that has ended fails the second read, as its window is gone.
    const std::optional<Window> check = window_property(root(), "_NET_SUPPORTING_WM_CHECK");
    return check && window_property(*check, "_NET_SUPPORTING_WM_CHECK") == check;
  }

  // The root's parent is reported as None, a value and not a failure, so loops that climb with
  // this must stop on None as well as on nothing.
  std::optional<Window> parent_of(Window window) {
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display(), window, &root_return, &parent, &children, &count)) {
      return std::nullopt;
    }
    // XQueryTree allocates the child list even though only the parent is wanted; it is null for a
    // window without children.
    if (children) XFree(children);
    return parent;
  }

  // The window's ancestor that is a child of the root (the window itself when it
  // is one); nothing for the root or a window that is gone.
  std::optional<Window> top_level(Window window) {
    while (window != None && window != root()) {
      const std::optional<Window> parent = parent_of(window);
      if (!parent) return std::nullopt;
      // With root > A > B > C, a start at C climbs to A and returns it, and a start at A returns A
      // at once.
      if (*parent == root()) return window;
      window = *parent;
    }
    return std::nullopt;
  }

  // Climbs from `window` towards the root. A window contains itself, but the root is never
  // matched, because the loop ends there before the comparison.
  bool contains(Window ancestor, Window window) {
    while (window != None && window != root()) {
      if (window == ancestor) return true;
      const std::optional<Window> parent = parent_of(window);
      if (!parent) return false;
      window = *parent;
    }
    return false;
  }

  // The result may be None or PointerRoot, which are not windows, so it must be checked before it
  // is used as one.
  Window focus() {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display(), &focus, &revert);
    return focus;
  }

  // The top-level window under the pointer.
  Window pointer_window() {
    Window root_return = 0;
    Window child = 0;
    int ignored = 0;
    unsigned mask = 0;
    // Asked of the root, the query gives the root's direct child under the pointer, which is None
    // over the bare background.
    XQueryPointer(display(), root(), &root_return, &child, &ignored, &ignored, &ignored, &ignored,
                  &mask);
    return child;
  }

  std::string title(Window window) {
    if (const std::optional<Property> name = read_property(
            display(), window, connection->atom("_NET_WM_NAME"), connection->atom("UTF8_STRING"))) {
      return std::string(name->bytes.begin(), name->bytes.end());
    }
    XTextProperty property{};
    if (!XGetWMName(display(), window, &property)) return {};
    std::string out;
    char** list = nullptr;
    int count = 0;
    // STRING text is decoded here because Xlib would take it strictly as Latin-1 and garble UTF-8
    // stored under that type. Other encodings go to Xlib, where a positive result only counts
    // characters it could not convert and still brings a list, so just negative codes are refused.
    if (property.encoding == XA_STRING) {
      out = string_text(
          std::string_view(reinterpret_cast<const char*>(property.value), property.nitems));
    } else if (Xutf8TextPropertyToTextList(display(), &property, &list, &count) >= Success &&
               list && count > 0) {
      out = list[0];
    }
    // Both buffers belong to the caller after the Xlib calls; `out` already holds its own copy.
    if (list) XFreeStringList(list);
    if (property.value) XFree(property.value);
    return out;
  }

  // WM_CLASS's class part.
  std::string window_class(Window window) {
    XClassHint hint{};
    if (window == None || !XGetClassHint(display(), window, &hint)) return {};
    // The class is copied before the hint's strings are released; XGetClassHint allocates the two
    // separately, so each needs its own XFree.
    const std::string name = hint.res_class ? string_text(hint.res_class) : std::string();
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return name;
  }

  // Requests to a window manager are sent to the root, where the substructure masks select it as
  // the receiver; the window concerned is named inside the event. Nothing comes back, so the
  // caller cannot tell whether the manager acted.
  void send_to_root(Window window, const char* message, long l0, long l1 = 0, long l2 = 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = connection->atom(message);
    // Format 32 makes the data travel as longs; the ones not set below stay zero from the
    // initialiser.
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    XSendEvent(display(), root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }
};

X11Windows::X11Windows(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Windows::~X11Windows() = default;

SysResult<std::unique_ptr<X11Windows>> X11Windows::open(const std::string& display_name) {
  SysResult<std::unique_ptr<X11Connection>> connection = X11Connection::open(display_name);
  if (!connection) return connection.error();
  auto impl = std::make_unique<Impl>();
  impl->connection = std::move(connection).value();
  // The constructor is private, so std::make_unique cannot reach it.
  return std::unique_ptr<X11Windows>(new X11Windows(std::move(impl)));
}

WindowHandle X11Windows::foreground_window() {
  std::lock_guard lock(impl_->mutex);
  Impl& s = *impl_;
  if (s.window_manager_runs()) {
    const std::optional<Window> active = s.window_property(s.root(), "_NET_ACTIVE_WINDOW");
    // A manager that reports no active window gives the empty handle; the input focus is not
    // consulted instead.
    return WindowHandle{active.value_or(None)};
  }
  const Window focus = s.focus();
  if (focus == None) return {};
  if (focus == PointerRoot) return WindowHandle{s.pointer_window()};
  return WindowHandle{s.top_level(focus).value_or(None)};
}

std::optional<WindowThread> X11Windows::window_thread(WindowHandle window) {
  std::lock_guard lock(impl_->mutex);
  Impl& s = *impl_;
  if (!s.exists(window.value)) return std::nullopt;
  // X ids use at most 29 bits, so the narrowing loses nothing and gui_thread_info can take this
  // number back as a window.
  WindowThread out{.thread_id = static_cast<std::uint32_t>(window.value)};
  // Climbs until a window carries a process id, since the id often sits on an ancestor of the
  // window asked about. If none does, the result is still returned, with process_id as
  // constructed.
  for (std::optional<Window> w = window.value; w && *w != None && *w != s.root();
       w = s.parent_of(*w)) {
    const std::optional<Property> pid =
        read_property(s.display(), *w, s.connection->atom("_NET_WM_PID"), XA_CARDINAL);
    if (pid && !pid->items.empty()) {
      out.process_id = static_cast<std::uint32_t>(pid->items[0]);
      break;
    }
  }
  return out;
}

std::optional<GuiThreadInfo> X11Windows::gui_thread_info(std::uint32_t thread_id) {
  std::lock_guard lock(impl_->mutex);
  Impl& s = *impl_;
  const std::optional<Window> top = s.top_level(thread_id);
  if (!top) return std::nullopt;
  GuiThreadInfo info;
  info.active = WindowHandle{*top};
  const Window focus = s.focus();
  // The focus counts only inside this top-level window; when it is elsewhere, None or PointerRoot,
  // the top-level window stands in for it.
  info.focus = WindowHandle{s.contains(*top, focus) ? focus : *top};
  return info;
}

std::u16string X11Windows::class_name(WindowHandle window, std::size_t max_units) {
  std::lock_guard lock(impl_->mutex);
  return buffer_units(utf8_to_utf16(impl_->window_class(window.value)), max_units);
}

std::optional<Rect> X11Windows::work_area(Point point) {
  std::lock_guard lock(impl_->mutex);
  return read_work_area(*impl_->connection, point);
}

PasteKeys X11Windows::paste_keys(WindowHandle window) {
  std::lock_guard lock(impl_->mutex);
  // A window without WM_CLASS, or the handle None, is looked up with an empty class name.
  return paste_keys_of_class(impl_->window_class(window.value));
}

std::u16string X11Windows::window_text(WindowHandle window, std::size_t max_units) {
  std::lock_guard lock(impl_->mutex);
  return buffer_units(utf8_to_utf16(impl_->title(window.value)), max_units);
}

std::optional<Rect> X11Windows::window_rect(WindowHandle window) {
  std::lock_guard lock(impl_->mutex);
  Impl& s = *impl_;
  XWindowAttributes attributes;
  if (window.value == None || !XGetWindowAttributes(s.display(), window.value, &attributes)) {
    return std::nullopt;
  }
  int x = 0;
  int y = 0;
  Window child = 0;
  // The position in the attributes is relative to the parent, so the window's own origin is
  // translated to root coordinates instead.
  if (!XTranslateCoordinates(s.display(), window.value, s.root(), 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  Rect rect{x, y, x + attributes.width, y + attributes.height};
  // The frame a window manager draws around it counts, as a window's frame does.
  const std::optional<Property> frame = read_property(
      s.display(), window.value, s.connection->atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
  // The extents come as left, right, top, bottom. An 800 by 600 window at (100, 100) with extents
  // 1, 1, 24, 1 gives left 99, top 76, right 901, bottom 701. A property of another length is
  // ignored.
  if (frame && frame->items.size() == 4) {
    rect.left -= static_cast<std::int32_t>(frame->items[0]);
    rect.right += static_cast<std::int32_t>(frame->items[1]);
    rect.top -= static_cast<std::int32_t>(frame->items[2]);
    rect.bottom += static_cast<std::int32_t>(frame->items[3]);
  }
  return rect;
}

std::optional<Point> X11Windows::client_to_screen(WindowHandle window, Point client) {
  std::lock_guard lock(impl_->mutex);
  int x = 0;
  int y = 0;
  Window child = 0;
  // The translation also fails when the window and the root belong to different screens.
  if (window.value == None || !XTranslateCoordinates(impl_->display(), window.value, impl_->root(),
                                                     client.x, client.y, &x, &y, &child)) {
    return std::nullopt;
  }
  return Point{x, y};
}

bool X11Windows::set_foreground_window(WindowHandle window) {
  std::lock_guard lock(impl_->mutex);
  Impl& s = *impl_;
  const std::optional<Window> top = s.top_level(window.value);
  if (!top) return false;
  // The window can vanish between the walk above and the requests below, so the trap must be in
  // place before they are sent.
  ErrorTrap trap(s.display());
  if (s.window_manager_runs()) {
    s.send_to_root(*top, "_NET_ACTIVE_WINDOW", source_pager, CurrentTime);
  } else {
    XWindowAttributes attributes;
    // The server refuses focus to a window that is not viewable with a BadMatch error, so a hidden
    // or minimised one is turned down before it is raised.
    if (!XGetWindowAttributes(s.display(), *top, &attributes) ||
        attributes.map_state != IsViewable) {
      return false;
    }
    XRaiseWindow(s.display(), *top);
    XSetInputFocus(s.display(), *top, RevertToParent, CurrentTime);
  }
  // True means that no X error was caught, not that the window already has the foreground.
  return !trap.failed();
}

bool X11Windows::set_window_pos(WindowHandle window, WindowHandle insert_after, Rect placement,
                                std::uint32_t swp_flags) {
  std::lock_guard lock(impl_->mutex);
  Impl& s = *impl_;
  Display* d = s.display();
  if (window.value == None) return false;
  ErrorTrap trap(d);
  XWindowChanges changes{};
  unsigned mask = 0;
  if (!(swp_flags & swp::nomove)) {
    changes.x = placement.left;
    changes.y = placement.top;
    mask |= CWX | CWY;
  }
  if (!(swp_flags & swp::nosize)) {
    // X rejects a width or height of zero, so an empty or reversed rectangle becomes one pixel:
    // left 50 and right 50 give width 1.
    changes.width = std::max(1, placement.right - placement.left);
    changes.height = std::max(1, placement.bottom - placement.top);
    mask |= CWWidth | CWHeight;
  }
  const bool manager = s.window_manager_runs();
  if (!(swp_flags & swp::nozorder)) {
    if (insert_after == hwnd_insert::topmost || insert_after == hwnd_insert::notopmost) {
      const bool above = insert_after == hwnd_insert::topmost;
      if (manager) {
        s.send_to_root(window.value, "_NET_WM_STATE",
                       above ? net_wm_state_add : net_wm_state_remove,
                       static_cast<long>(s.connection->atom("_NET_WM_STATE_ABOVE")));
      }
      // Topmost also raises the window at once, which is its whole effect without a manager.
      // Notopmost leaves the stacking order as it is.
      if (above) {
        changes.stack_mode = Above;
        mask |= CWStackMode;
      }
    } else if (insert_after == hwnd_insert::top) {
      changes.stack_mode = Above;
      mask |= CWStackMode;
    } else {
      // The handle names the window that is to be in front, so this one goes directly below it.
      changes.sibling = insert_after.value;
      changes.stack_mode = Below;
      mask |= CWSibling | CWStackMode;
    }
  }
  // Only fields named in the mask are read, and an empty mask sends no request.
  if (mask) XConfigureWindow(d, window.value, mask, &changes);
  // Mapped after the configure request, so that a hidden window appears at its new place and size.
  if (swp_flags & swp::showwindow) XMapWindow(d, window.value);
  return !trap.failed();
}

EditSelection X11Windows::em_getsel(WindowHandle) {
  return {};
}
void X11Windows::em_setsel(WindowHandle, std::int32_t, std::int32_t) {}
std::size_t X11Windows::wm_gettextlength(WindowHandle) {
  return 0;
}
std::u16string X11Windows::wm_gettext(WindowHandle, std::size_t) {
  return {};
}
void X11Windows::wm_copy(WindowHandle) {}
void X11Windows::wm_cut(WindowHandle) {}

}  // namespace quillet::platform::x11
