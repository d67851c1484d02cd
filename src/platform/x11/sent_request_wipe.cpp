#include "platform/x11/sent_request_wipe.h"

#include <X11/Xlibint.h>
#include <string.h>

namespace quillet::platform::x11 {

void flush_and_wipe_output(Display* display) {
  XFlush(display);
  LockDisplay(display);
  // Flushed: every byte in the buffer has been sent.
  if (display->bufptr == display->buffer) {
    explicit_bzero(display->buffer, static_cast<std::size_t>(display->bufmax - display->buffer));
  }
  UnlockDisplay(display);
}

}  // namespace quillet::platform::x11
