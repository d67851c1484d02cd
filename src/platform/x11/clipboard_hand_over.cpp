/*
 * Makes one SAVE_TARGETS request to the clipboard manager over an X connection opened for this
 * call, then polls for the answer until the deadline. The calling thread is blocked meanwhile, so
 * the owner window must be served elsewhere, or the manager could not fetch the content.
 */
#include "platform/x11/clipboard_hand_over.h"

#include <poll.h>

#include "platform/x11/x11_connection.h"

namespace quillet::platform::x11 {

bool hand_over_clipboard(const std::string& display_name, unsigned long owner,
                         std::chrono::milliseconds limit) {
  SysResult<std::unique_ptr<X11Connection>> opened = X11Connection::open(display_name);
  if (!opened) return false;
  X11Connection& connection = *opened.value();
  Display* d = connection.display();
  const Atom clipboard = connection.atom("CLIPBOARD");
  const Atom manager = connection.atom("CLIPBOARD_MANAGER");
  // X reports an unowned selection as None, which is 0, so an owner of 0 would otherwise match an
  // empty clipboard.
  if (owner == 0 || XGetSelectionOwner(d, clipboard) != owner) return false;
  if (XGetSelectionOwner(d, manager) == None) return false;
  const Window window = XCreateSimpleWindow(d, connection.root(), 0, 0, 1, 1, 0, 0, 0);
  const Atom property = connection.atom("QUILLET_SAVE_TARGETS");
  XConvertSelection(d, manager, connection.atom("SAVE_TARGETS"), property, window, CurrentTime);
  XFlush(d);
  bool saved = false;
  bool answered = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    XEvent event;
    while (!answered && XCheckTypedWindowEvent(d, window, SelectionNotify, &event)) {
      answered = event.xselection.selection == manager;
      // A SelectionNotify without a property is the manager's refusal: answered, but not saved.
      saved = answered && event.xselection.property != None;
    }
    if (answered) break;
    // Short waits of at most 10 ms bring the loop back to its deadline check even when nothing
    // arrives.
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    ::poll(&fd, 1, 10);
    XEventsQueued(d, QueuedAfterReading);
  }
  XDestroyWindow(d, window);
  XSync(d, False);
  return saved;
}

}  // namespace quillet::platform::x11
