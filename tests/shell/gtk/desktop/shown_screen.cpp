/*
 * Reads the state of an X display through one connection, which open makes and the object then
 * owns. Both readings query the server anew on each call and keep nothing between calls, so a test
 * can poll them until the screen changes.
 */
#include "shown_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <map>

namespace quillet::testing_support {

struct ShownScreen::Connection {
  Display* display = nullptr;
  // The check matters when XOpenDisplay failed: open then drops a Connection whose display is
  // still null.
  ~Connection() {
    if (display) XCloseDisplay(display);
  }
};

std::unique_ptr<ShownScreen> ShownScreen::open(const std::string& display) {
  auto connection = std::make_unique<Connection>();
  connection->display = XOpenDisplay(display.c_str());
  if (!connection->display) return nullptr;
  return std::unique_ptr<ShownScreen>(new ShownScreen(std::move(connection)));
}

ShownScreen::ShownScreen(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}
// Defaulted here, where Connection is complete, because unique_ptr needs the full type to delete
// it.
ShownScreen::~ShownScreen() = default;

int ShownScreen::ink(unsigned long window, int left, int top, int right, int bottom) {
  XImage* image =
      XGetImage(connection_->display, window, left, top, static_cast<unsigned>(right - left),
                static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
  if (!image) return -1;
  std::map<unsigned long, int> counts;
  for (int y = 0; y < bottom - top; ++y) {
    for (int x = 0; x < right - left; ++x) ++counts[XGetPixel(image, x, y)];
  }
  XDestroyImage(image);
  int most = 0;
  for (const auto& [colour, count] : counts) most = std::max(most, count);
  // The most common colour counts as background. In a 320 x 28 band of 8960 pixels with 8700 of
  // one colour, the result is 260; a band of a single colour gives 0.
  return (right - left) * (bottom - top) - most;
}

int ShownScreen::shown_popups() {
  Display* display = connection_->display;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    return -1;
  }
  int shown = 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // Only direct children of the root are looked at, and mapped ones alone count.
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && attributes.override_redirect) {
      ++shown;
    }
  }
  if (children) XFree(children);
  return shown;
}

}  // namespace quillet::testing_support
