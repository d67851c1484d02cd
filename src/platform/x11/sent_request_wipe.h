// Zeroing what a connection has sent. Xlib copies the data of a small request
// (the bytes of a property, a clipboard answer's among them) into the
// connection's output buffer, where they stay after they have gone to the
// server until later requests happen to overwrite them.
#pragma once

// Xlib's Display, without Xlib's macros.
struct _XDisplay;

namespace quillet::platform::x11 {

// Sends what the output buffer holds and zeroes the buffer. On the thread
// that uses the connection.
void flush_and_wipe_output(_XDisplay* display);

}  // namespace quillet::platform::x11
