// One connection to the X server, used by one thread at a time (its owner keeps
// a mutex where several threads share it). Opening a connection also installs,
// once per process, an error handler that records protocol errors instead of
// ending the process, and a hook of the connection's own that records them
// whatever handler another library installs later; an `ErrorTrap` tells
// whether the requests made while it lived failed. Atoms are interned once per
// connection.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_error.h"

namespace quillet::platform::x11 {

class X11Connection {
 public:
  // Opens the display by name ("" for the DISPLAY environment variable).
  static SysResult<std::unique_ptr<X11Connection>> open(const std::string& display_name);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  Display* display() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }
  Atom atom(std::string_view name);

 private:
  explicit X11Connection(Display* display) : display_(display) {}

  Display* display_;
  std::map<std::string, Atom, std::less<>> atoms_;
};

// Watches the requests made on a connection from its creation on. failed()
// waits for the server to have handled them all and tells whether any of them
// gave an error.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  bool failed();

 private:
  Display* display_;
  unsigned long first_request_;
};

// A window property as it is stored: its type, its format (8, 16 or 32) and its
// items (32-bit items come as the C long values Xlib hands out).
struct Property {
  Atom type = None;
  int format = 0;
  std::vector<unsigned char> bytes{};  // format 8
  std::vector<unsigned long> items{};  // formats 16 and 32
};

// Reads a whole property (of any type when `type` is AnyPropertyType); nothing
// when it is missing or the window is gone. `remove` deletes it after reading.
std::optional<Property> read_property(Display* display, Window window, Atom property,
                                      Atom type = AnyPropertyType, bool remove = false);

// Codes of the system errors this backend reports, as the desktop's callers know
// them from the system they were written for.
inline constexpr std::uint32_t error_access_denied = 5;
inline constexpr std::uint32_t error_not_found = 1168;
inline constexpr std::uint32_t error_timeout = 1460;
inline constexpr std::uint32_t error_clipboard_not_open = 1418;
inline constexpr std::uint32_t error_no_display = 1400;

}  // namespace quillet::platform::x11
