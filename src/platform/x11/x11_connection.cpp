/*
 * Opens X connections, records which requests failed on them, and reads window properties whole.
 * Xlib reports an error to the process-wide handler or, while a reply is awaited, to the
 * connection's own hook; both write the request's serial into one map guarded by `errors_mutex`,
 * and `ErrorTrap` compares it with the serial at which it began. A display is in that map from
 * `open` until its destructor has closed it, which is how errors of other displays are told apart
 * and passed on.
 */
#include "platform/x11/x11_connection.h"

#include <X11/Xatom.h>

#include <mutex>

#include "platform/x11/root_property.h"

// Xlib's own header for the connection's hooks; it defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace quillet::platform::x11 {
namespace {

// The errors seen per connection: the serial of the last failed request.
std::mutex errors_mutex;
std::map<Display*, unsigned long>& last_errors() {
  static std::map<Display*, unsigned long> errors;
  return errors;
}
XErrorHandler previous_handler = nullptr;

// One serial per display is enough: a trap asks only whether the latest failure is at or after its
// start.
bool record(Display* display, unsigned long serial) {
  std::lock_guard lock(errors_mutex);
  auto& errors = last_errors();
  const auto found = errors.find(display);
  if (found == errors.end()) return false;
  found->second = serial;
  return true;
}

int record_error(Display* display, XErrorEvent* event) {
  if (record(display, event->serial)) return 0;
  // A connection of another part of the program (a toolkit) keeps its own handling.
  return previous_handler ? previous_handler(display, event) : 0;
}

// The errors that come while a reply is awaited (an ErrorTrap's sync) reach
// the connection's own hook before any handler: another library's handler
// (GTK's drops errors of displays it did not open) cannot hide them.
int record_reply_error(Display* display, xError*, XExtCodes*, int* result) {
  *result = 0;
  // True tells Xlib that the error is dealt with: the awaited call returns the zero set above and
  // no handler runs. False leaves the error to the usual handler.
  return record(display, LastKnownRequestProcessed(display)) ? True : False;
}

void install_error_handler() {
  static std::once_flag once;
  // A second installation would save `record_error` as its own predecessor, and an error of
  // another display would then recurse without end.
  std::call_once(once, [] {
    XInitThreads();
    previous_handler = XSetErrorHandler(record_error);
  });
}

}  // namespace

SysResult<std::unique_ptr<X11Connection>> X11Connection::open(const std::string& display_name) {
  install_error_handler();
  Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (!display) {
    return SystemError{error_no_display, "Cannot open the X display \"" + display_name + "\""};
  }
  {
    std::lock_guard lock(errors_mutex);
    // Request serials start above 0, so 0 means that no error has been seen.
    last_errors()[display] = 0;
  }
  if (XExtCodes* codes = XAddExtension(display)) {
    XESetError(display, codes->extension, record_reply_error);
  }
  return std::unique_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::~X11Connection() {
  // Closing may still bring errors of the last requests, so the entry has to exist until then. The
  // lock is taken afterwards because `record` takes the same mutex.
  XCloseDisplay(display_);
  std::lock_guard lock(errors_mutex);
  last_errors().erase(display_);
}

Atom X11Connection::atom(std::string_view name) {
  if (const auto found = atoms_.find(name); found != atoms_.end()) return found->second;
  // A string_view need not end in a zero byte, which Xlib's call needs.
  const std::string key(name);
  const Atom value = XInternAtom(display_, key.c_str(), False);
  atoms_.emplace(key, value);
  return value;
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), first_request_(NextRequest(display)) {}

bool ErrorTrap::failed() {
  XSync(display_, False);
  std::lock_guard lock(errors_mutex);
  const auto found = last_errors().find(display_);
  // With a trap begun at serial 120, a failure of 119 gives false and one of 121 gives true, on
  // later calls too.
  return found != last_errors().end() && found->second >= first_request_;
}

std::optional<Property> read_property(Display* display, Window window, Atom property, Atom type,
                                      bool remove) {
  Property out;
  long offset = 0;  // in 32-bit units, as the protocol counts
  for (;;) {
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const long chunk = 1 << 20;  // 32-bit units per round trip
    const int status = XGetWindowProperty(display, window, property, offset, chunk, False, type,
                                          &actual_type, &actual_format, &count, &remaining, &data);
    if (status != Success || actual_type == None ||
        (type != AnyPropertyType && actual_type != type)) {
      if (data) XFree(data);
      return std::nullopt;
    }
    out.type = actual_type;
    out.format = actual_format;
    if (actual_format == 8) {
      out.bytes.insert(out.bytes.end(), data, data + count);
      // A full chunk is 4194304 bytes, which moves the offset by 1048576 units. Only the last
      // chunk can have a length that 4 does not divide, and the loop ends there.
      offset += static_cast<long>(count / 4);
    } else if (actual_format == 16) {
      const auto* items = reinterpret_cast<const short*>(data);
      for (unsigned long i = 0; i < count; ++i)
        out.items.push_back(static_cast<unsigned short>(items[i]));
      offset += static_cast<long>(count / 2);
    } else {
      const auto* items = reinterpret_cast<const long*>(data);
      for (unsigned long i = 0; i < count; ++i)
        out.items.push_back(static_cast<unsigned long>(items[i]));
      offset += static_cast<long>(count);
    }
    XFree(data);
    if (remaining == 0) break;
  }
  // Deleted only once every chunk has been read; the early returns above leave the property in
  // place.
  if (remove) XDeleteProperty(display, window, property);
  return out;
}

std::optional<std::string> root_text_property(const std::string& display_name,
                                              std::string_view property) {
  SysResult<std::unique_ptr<X11Connection>> connection = X11Connection::open(display_name);
  if (!connection) return std::nullopt;
  X11Connection& x = *connection.value();
  const std::optional<Property> value =
      read_property(x.display(), x.root(), x.atom(property), XA_STRING);
  if (!value) return std::nullopt;
  return std::string(value->bytes.begin(), value->bytes.end());
}

}  // namespace quillet::platform::x11
