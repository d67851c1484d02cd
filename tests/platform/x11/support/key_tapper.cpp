#include "platform/x11/support/key_tapper.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace quillet::testing_support {

struct KeyTapper::Connection {
  Display* display = nullptr;
  ~Connection() {
    if (display) XCloseDisplay(display);
  }
};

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
  return std::unique_ptr<KeyTapper>(new KeyTapper(std::move(connection)));
}

KeyTapper::KeyTapper(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

KeyTapper::~KeyTapper() = default;

bool KeyTapper::tap(const std::string& symbol) {
  Display* d = connection_->display;
  const KeySym keysym = XStringToKeysym(symbol.c_str());
  const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(d, keysym);
  if (code == 0) return false;
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
  return true;
}

}  // namespace quillet::testing_support
