/*
 * Reads window properties over a short-lived X connection that each public function opens and
 * closes for itself. Both property readers share one raw fetch and then turn its items into
 * numbers or atom names. Without a display they give an empty list, or 0 for the root window.
 */
#include "shell/gtk/support/window_properties.h"

#include <X11/Xlib.h>

namespace quillet::testing_support {
namespace {

struct Connection {
  Connection() : display(XOpenDisplay(nullptr)) {}
  ~Connection() {
    if (display) XCloseDisplay(display);
  }
  Display* display;
};

std::vector<unsigned long> read_longs(Display* display, std::uintptr_t window,
                                      const std::string& property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  // Reads from the start, at most 65536 32-bit units, and leaves the property in place.
  if (XGetWindowProperty(display, static_cast<Window>(window),
                         XInternAtom(display, property.c_str(), False), 0, 1 << 16, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit items over as longs.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    items.assign(longs, longs + count);
  }
  // Freed outside the branch above, since data may be set even when the format is not 32.
  if (data) XFree(data);
  return items;
}

}  // namespace

std::vector<std::uint32_t> window_cardinals(std::uintptr_t window, const std::string& property) {
  const Connection connection;
  if (!connection.display) return {};
  std::vector<std::uint32_t> items;
  for (const unsigned long item : read_longs(connection.display, window, property)) {
    // Where long has 64 bits, the cast keeps the low 32, which hold the item.
    items.push_back(static_cast<std::uint32_t>(item));
  }
  return items;
}

std::uintptr_t root_window() {
  const Connection connection;
  return connection.display ? DefaultRootWindow(connection.display) : 0;
}

std::vector<std::string> window_atom_names(std::uintptr_t window, const std::string& property) {
  const Connection connection;
  if (!connection.display) return {};
  std::vector<std::string> names;
  for (const unsigned long atom : read_longs(connection.display, window, property)) {
    if (char* name = XGetAtomName(connection.display, static_cast<Atom>(atom))) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  return names;
}

}  // namespace quillet::testing_support
