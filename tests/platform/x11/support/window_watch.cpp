/*
 * Looks at other clients' windows over one X connection: it finds them, reads their pixels,
 * reports drawing and asks them to close. Windows are passed in as plain ids and may vanish at any
 * moment, so the queries turn a failed request into an empty or false answer. Following drawing
 * has an order: follow_drawing() sets up the damage object, and next_drawing() then reads its
 * events from the connection's queue.
 */
#include "platform/x11/support/window_watch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <sys/select.h>

#include <algorithm>
#include <vector>

namespace quillet::testing_support {
namespace {

// Windows come and go while they are looked at: their errors are expected.
int ignore_errors(Display*, XErrorEvent*) {
  // Xlib's default handler would end the process; with this one the failed call just returns its
  // failure value. Xlib ignores the number returned here.
  return 0;
}

// Reads WM_NAME. The text is copied because Xlib's own buffer has to be given back with XFree.
std::optional<std::string> window_name(Display* d, Window window) {
  char* name = nullptr;
  if (!XFetchName(d, window, &name) || !name) return std::nullopt;
  std::string text = name;
  XFree(name);
  return text;
}

bool has_class(Display* d, Window window, const std::string& class_name) {
  XClassHint hint{};
  if (!XGetClassHint(d, window, &hint)) return false;
  // WM_CLASS holds an instance name and a class name; only the class is compared.
  const bool same = hint.res_class && class_name == hint.res_class;
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return same;
}

std::vector<Window> children(Display* d, Window window) {
  Window root = 0;
  Window parent = 0;
  Window* list = nullptr;
  unsigned int count = 0;
  // A window that has gone counts as one without children.
  if (!XQueryTree(d, window, &root, &parent, &list, &count)) return {};
  std::vector<Window> found(list, list + count);
  if (list) XFree(list);
  return found;
}

// Waits until the connection has something to read, at most `limit`.
bool wait_readable(Display* d, std::chrono::milliseconds limit) {
  const int fd = ConnectionNumber(d);
  fd_set read_set;
  FD_ZERO(&read_set);
  FD_SET(fd, &read_set);
  // Splits the limit into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
  timeval timeout{static_cast<time_t>(limit.count() / 1000),
                  static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
  return select(fd + 1, &read_set, nullptr, nullptr, &timeout) > 0;
}

}  // namespace

struct WindowWatch::Connection {
  Display* display = nullptr;
  int damage_event = 0;
  Damage damage = 0;
  // The damage object goes first, while the connection it was made on is still open.
  ~Connection() {
    if (damage) XDamageDestroy(display, damage);
    if (display) XCloseDisplay(display);
  }
};

std::unique_ptr<WindowWatch> WindowWatch::open(const std::string& display, std::string& error) {
  auto connection = std::make_unique<Connection>();
  connection->display = XOpenDisplay(display.c_str());
  if (!connection->display) {
    error = "cannot open the display " + display;
    return nullptr;
  }
  int damage_error = 0;
  // The server chooses where the extension's event codes start; next_drawing() needs that base to
  // know its events.
  if (!XDamageQueryExtension(connection->display, &connection->damage_event, &damage_error)) {
    error = "the X server has no DAMAGE extension";
    return nullptr;
  }
  // Xlib has one error handler for the whole process, so this covers its other connections too.
  XSetErrorHandler(ignore_errors);
  return std::unique_ptr<WindowWatch>(new WindowWatch(std::move(connection)));
}

WindowWatch::WindowWatch(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

WindowWatch::~WindowWatch() = default;

unsigned long WindowWatch::find(const std::string& name, const std::string& class_name) {
  Display* d = connection_->display;
  const auto wanted = [&](Window window) {
    // A window without a name gives nothing, which equals no string, so its class is not asked
    // for.
    return window_name(d, window) == name && has_class(d, window, class_name);
  };
  for (const Window top : children(d, DefaultRootWindow(d))) {
    if (wanted(top)) return top;
    for (const Window inner : children(d, top)) {
      if (wanted(inner)) return inner;
    }
  }
  return 0;
}

bool WindowWatch::viewable(unsigned long window) {
  // IsViewable means that the window and all its ancestors are mapped; a mapped window inside an
  // unmapped one does not count.
  XWindowAttributes attributes;
  return XGetWindowAttributes(connection_->display, window, &attributes) &&
         attributes.map_state == IsViewable;
}

bool WindowWatch::window_manager_running() {
  Display* d = connection_->display;
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool read = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW,
                                       &type, &format, &count, &after, &data) == Success;
  if (data) XFree(data);
  // Reading a property that is not there also succeeds, with a count of 0, so the count decides.
  return read && count == 1;
}

void WindowWatch::follow_drawing(unsigned long window) {
  Connection& c = *connection_;
  if (c.damage) XDamageDestroy(c.display, c.damage);
  // Raw rectangles report each drawing as it happens; the damage need not be subtracted before the
  // next report.
  c.damage = XDamageCreate(c.display, window, XDamageReportRawRectangles);
  // Waits until the server has handled the request, so that drawing done after this call is
  // reported. Events already queued stay there.
  XSync(c.display, False);
}

// Empties the queue before it answers, so with drawings stamped 1000 and 1016 waiting it returns
// 1016. The deadline is fixed at the start, so unrelated events do not lengthen the wait.
std::optional<std::uint32_t> WindowWatch::next_drawing(std::chrono::milliseconds limit) {
  Connection& c = *connection_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<std::uint32_t> latest;
  while (true) {
    // Must come before the wait on the socket: Xlib may already have read events into its own
    // queue, where select() cannot see them. XPending also sends what is still in the output
    // buffer.
    while (XPending(c.display)) {
      XEvent event;
      XNextEvent(c.display, &event);
      if (event.type != c.damage_event + XDamageNotify) continue;
      const auto& drawn = reinterpret_cast<const XDamageNotifyEvent&>(event);
      // Events of a window followed earlier may still be queued; their damage id differs.
      if (drawn.damage != c.damage) continue;
      latest = std::max(latest.value_or(0), static_cast<std::uint32_t>(drawn.timestamp));
    }
    if (latest) return latest;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !wait_readable(c.display, left)) return std::nullopt;
  }
}

std::optional<std::uint64_t> WindowWatch::picture(unsigned long window) {
  Display* d = connection_->display;
  XWindowAttributes attributes;
  // X refuses to read the picture of a window that is not viewable.
  if (!XGetWindowAttributes(d, window, &attributes) || attributes.map_state != IsViewable) {
    return std::nullopt;
  }
  XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  // Also the case when the window reaches past the screen's edge, since X then refuses the whole
  // rectangle.
  if (!image) return std::nullopt;
  // FNV-1a over the rows.
  std::uint64_t digest = 1469598103934665603ULL;
  const std::size_t size = static_cast<std::size_t>(image->bytes_per_line) * image->height;
  for (std::size_t i = 0; i < size; ++i) {
    // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits. The product
    // wraps at 64 bits, which is well defined for unsigned numbers.
    digest = (digest ^ static_cast<unsigned char>(image->data[i])) * 1099511628211ULL;
  }
  XDestroyImage(image);
  return digest;
}

std::optional<std::uint32_t> WindowWatch::pixel(unsigned long window, int x, int y) {
  Display* d = connection_->display;
  XWindowAttributes attributes;
  // Valid places run from 0 to the size less one: in a window 100 wide, x may be 99 but not 100.
  if (!XGetWindowAttributes(d, window, &attributes) || attributes.map_state != IsViewable ||
      x < 0 || y < 0 || x >= attributes.width || y >= attributes.height) {
    return std::nullopt;
  }
  XImage* image = XGetImage(d, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  const unsigned long value = XGetPixel(image, 0, 0);
  // Shifts the pixel down by the position of the mask's lowest set bit and keeps 8 bits. With the
  // mask 0xff0000 the shift is 16, so 0x336699 gives 0x33. The test for 0 keeps an empty mask from
  // looping forever.
  const auto channel = [value](unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<std::uint32_t>((value >> shift) & 0xff);
  };
  // Puts the channels together in a fixed order, whatever order the image's masks have.
  const std::uint32_t colour =
      channel(image->red_mask) << 16 | channel(image->green_mask) << 8 | channel(image->blue_mask);
  XDestroyImage(image);
  return colour;
}

std::optional<std::uint32_t> WindowWatch::shown_colour(unsigned long window, int x, int y) {
  Display* d = connection_->display;
  XWindowAttributes attributes;
  Window child = 0;
  int screen_x = 0;
  int screen_y = 0;
  // The point is turned into the root's coordinates: with the window at 100,50 on the screen, its
  // point 5,5 is read at 105,55.
  if (!XGetWindowAttributes(d, window, &attributes) || attributes.map_state != IsViewable ||
      !XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &screen_x, &screen_y, &child)) {
    return std::nullopt;
  }
  // The root's picture is the screen's.
  XImage* image = XGetImage(d, DefaultRootWindow(d), screen_x, screen_y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  // Takes the low 24 bits as they stand, without the masks pixel() uses, so the root's pixels must
  // have red highest and blue lowest.
  const auto colour = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
  XDestroyImage(image);
  return colour;
}

// Only sends the request and does not wait; whether and when the window closes is up to its
// client.
void WindowWatch::request_close(unsigned long window) {
  Display* d = connection_->display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask the server delivers the message to the client that created the window.
  XSendEvent(d, window, False, NoEventMask, &event);
  XFlush(d);
}

}  // namespace quillet::testing_support
