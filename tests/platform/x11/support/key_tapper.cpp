/*
 * Sends fake key presses and releases through XTest over one open connection. Opening it also
 * makes a small window whose property changes serve as a clock. Both ways of tapping look up the
 * key code and queue a press and a release; the timed one queues a property change before them and
 * then waits for the event that carries its time.
 */
#include "platform/x11/support/key_tapper.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace quillet::testing_support {

struct KeyTapper::Connection {
  Display* display = nullptr;
  // A window of our own whose property changes report the server's time.
  Window clock = 0;
  Atom stamp = 0;
  // Also runs when open() gives up early, so each handle is tested. The window goes first, since
  // destroying it needs the connection.
  ~Connection() {
    if (clock) XDestroyWindow(display, clock);
    if (display) XCloseDisplay(display);
  }
};

namespace {

KeyCode key_code(Display* d, const std::string& symbol) {
  const KeySym keysym = XStringToKeysym(symbol.c_str());
  // 0 stands for an unknown name and for a symbol on no key; X key codes start at 8, so it is
  // never a real key.
  return keysym == NoSymbol ? 0 : XKeysymToKeycode(d, keysym);
}

}  // namespace

std::unique_ptr<KeyTapper> KeyTapper::open(const std::string& display, std::string& error) {
  auto connection = std::make_unique<Connection>();
  connection->display = XOpenDisplay(display.c_str());
  if (!connection->display) {
    error = "cannot open the display " + display;
    return nullptr;
  }
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(connection->display, &event_base, &error_base, &major, &minor)) {
    error = "the X server has no XTEST extension";
    return nullptr;
  }
  Display* d = connection->display;
  XSetWindowAttributes attributes{};
  // Without this mask the server would send no property events and tap_timed() would wait forever.
  attributes.event_mask = PropertyChangeMask;
  connection->clock = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, InputOnly,
                                    CopyFromParent, CWEventMask, &attributes);
  connection->stamp = XInternAtom(d, "QUILLET_KEY_TIME", False);
  return std::unique_ptr<KeyTapper>(new KeyTapper(std::move(connection)));
}

KeyTapper::KeyTapper(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

KeyTapper::~KeyTapper() = default;

bool KeyTapper::tap(const std::string& symbol) {
  Display* d = connection_->display;
  const KeyCode code = key_code(d, symbol);
  if (code == 0) return false;
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  // Xlib only queues the requests; the flush sends them without waiting for an answer.
  XFlush(d);
  return true;
}

std::optional<std::uint32_t> KeyTapper::tap_timed(const std::string& symbol) {
  Connection& c = *connection_;
  const KeyCode code = key_code(c.display, symbol);
  if (code == 0) return std::nullopt;
  // The server handles one connection's requests in order, so the property
  // change lands in the same instant as the press that follows it.
  const unsigned char mark = 0;
  XChangeProperty(c.display, c.clock, c.stamp, XA_STRING, 8, PropModeReplace, &mark, 1);
  XTestFakeKeyEvent(c.display, code, True, CurrentTime);
  XTestFakeKeyEvent(c.display, code, False, CurrentTime);
  XFlush(c.display);
  XEvent event;
  // Blocks until the event comes and takes it off the queue. Each call makes one change and
  // removes one event, so the next call does not read an older time.
  XWindowEvent(c.display, c.clock, PropertyChangeMask, &event);
  return static_cast<std::uint32_t>(event.xproperty.time);
}

}  // namespace quillet::testing_support
