/*
 * Fetches the clipboard through a property on a hidden window: convert clears it, asks the owner
 * to write there, waits for the notice and reads the result, in pieces when the owner announces
 * INCR. Waiting polls the connection's socket instead of blocking inside Xlib, which is what lets
 * a deadline hold. Calls share one window and one property, so they must not overlap, and each
 * starts by discarding events left by the one before. The targets method is such a conversion with
 * the returned atoms turned into names.
 */
#include "platform/x11/selection_reader.h"

#include <X11/Xatom.h>
#include <poll.h>

#include "platform/x11/x11_connection.h"

namespace quillet::platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

struct SelectionReader::Impl {
  std::unique_ptr<X11Connection> connection;
  Window window = 0;

  Display* display() const { return connection->display(); }

  // Waits for an event of `type` on our window that `accept` takes; false when
  // the deadline passes first.
  template <class Accept>
  bool wait_for(int type, Clock::time_point deadline, XEvent& event, Accept accept) {
    // The queue is searched before the clock is read, so an event that is already here counts even
    // with a limit of zero. Events of the type that `accept` turns down are removed and lost.
    for (;;) {
      while (XCheckTypedWindowEvent(display(), window, type, &event)) {
        if (accept(event)) return true;
      }
      const auto now = Clock::now();
      if (now >= deadline) return false;
      // Rounded up: the wait never ends before the deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
      pollfd fd{ConnectionNumber(display()), POLLIN, 0};
      // The result does not matter: data, a timeout and a signal all lead back to the queue and
      // the clock.
      poll(&fd, 1, static_cast<int>(left));
      XEventsQueued(display(), QueuedAfterReading);
    }
  }

  // The atom's name; empty for an atom the server does not know.
  std::string atom_name(Atom atom) {
    char* name = XGetAtomName(display(), atom);
    std::string out = name ? name : "";
    if (name) XFree(name);
    return out;
  }

  // Events left from an earlier request that ran out of time.
  void drop_old_events() {
    XEvent event;
    // Brings in what the server has already sent; without it, a late event could still arrive
    // after the queue was emptied.
    XSync(display(), False);
    while (XCheckTypedWindowEvent(display(), window, SelectionNotify, &event)) {
    }
    while (XCheckTypedWindowEvent(display(), window, PropertyNotify, &event)) {
    }
  }
};

SelectionReader::SelectionReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SelectionReader::~SelectionReader() {
  // Runs before impl_ is destroyed, so the connection is still there.
  XDestroyWindow(impl_->display(), impl_->window);
}

SysResult<std::unique_ptr<SelectionReader>> SelectionReader::open(const std::string& display_name) {
  SysResult<std::unique_ptr<X11Connection>> connection = X11Connection::open(display_name);
  if (!connection) return connection.error();
  auto impl = std::make_unique<Impl>();
  impl->connection = std::move(connection).value();
  XSetWindowAttributes attributes{};
  // Needed for the notices of INCR chunks. SelectionNotify is sent straight to the requestor and
  // needs no mask.
  attributes.event_mask = PropertyChangeMask;
  impl->window = XCreateWindow(impl->display(), impl->connection->root(), -10, -10, 1, 1, 0,
                               CopyFromParent, InputOnly, CopyFromParent, CWEventMask, &attributes);
  XSync(impl->display(), False);
  return std::unique_ptr<SelectionReader>(new SelectionReader(std::move(impl)));
}

unsigned long SelectionReader::owner() {
  return XGetSelectionOwner(impl_->display(), impl_->connection->atom("CLIPBOARD"));
}

SysResult<SelectionAnswer> SelectionReader::convert(std::string_view target,
                                                    std::chrono::milliseconds limit) {
  Impl& s = *impl_;
  Display* d = s.display();
  const Atom clipboard = s.connection->atom("CLIPBOARD");
  if (XGetSelectionOwner(d, clipboard) == None) {
    return SystemError{0, "The clipboard has no owner"};
  }
  s.drop_old_events();
  const Atom target_atom = s.connection->atom(target);
  const Atom property = s.connection->atom("_QUILLET_SELECTION");
  // Whatever an abandoned request left here must not be read as this answer.
  XDeleteProperty(d, s.window, property);
  XConvertSelection(d, clipboard, target_atom, property, s.window, CurrentTime);
  XFlush(d);
  XEvent event;
  const bool answered =
      s.wait_for(SelectionNotify, Clock::now() + limit, event, [&](const XEvent& e) {
        return e.xselection.selection == clipboard && e.xselection.target == target_atom;
      });
  if (!answered) return SystemError{error_timeout, "The clipboard owner did not answer in time"};
  // A property of None is how an owner refuses a target.
  if (event.xselection.property == None) {
    return SystemError{0, "The clipboard owner has no " + std::string(target)};
  }
  // Notices of the answer's own writing are behind us: the next one is news.
  while (XCheckTypedWindowEvent(d, s.window, PropertyNotify, &event)) {
  }
  // Must follow the clearing of notices: this read deletes the property, which invites an INCR
  // owner to write its first chunk, and that chunk's notice has to be kept.
  std::optional<Property> answer = read_property(d, s.window, property, AnyPropertyType, true);
  if (!answer) return SystemError{0, "The clipboard owner gave no data"};
  SelectionAnswer out;
  // The content of an INCR property is a size hint, not data, so it is ignored.
  if (answer->type != s.connection->atom("INCR")) {
    out.type = s.atom_name(answer->type);
    out.bytes = std::move(answer->bytes);
    out.items = std::move(answer->items);
    return out;
  }
  // INCR: each deletion of the property asks for the next chunk; an empty one ends it.
  XFlush(d);
  for (;;) {
    // The limit starts anew for each chunk. With 500 ms and three chunks there are five waits (the
    // notice, the chunks and the empty end), up to 2.5 s in all.
    const bool chunk =
        s.wait_for(PropertyNotify, Clock::now() + limit, event, [&](const XEvent& e) {
          // Our own deletions raise PropertyNotify too, with the other state, and must not pass
          // for chunks.
          return e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
        });
    if (!chunk) return SystemError{error_timeout, "The clipboard owner stopped sending in time"};
    std::optional<Property> part = read_property(d, s.window, property, AnyPropertyType, true);
    XFlush(d);
    if (!part) return SystemError{0, "The clipboard owner gave no data"};
    if (part->bytes.empty() && part->items.empty()) break;
    // Taken from the first chunk with data; a transfer that ends at once leaves the type empty.
    if (out.type.empty()) out.type = s.atom_name(part->type);
    out.bytes.insert(out.bytes.end(), part->bytes.begin(), part->bytes.end());
    out.items.insert(out.items.end(), part->items.begin(), part->items.end());
  }
  return out;
}

std::vector<std::string> SelectionReader::targets(std::chrono::milliseconds limit) {
  std::vector<std::string> out;
  SysResult<SelectionAnswer> answer = convert("TARGETS", limit);
  // No owner, a refusal and a timeout all look the same to the caller: an empty list.
  if (!answer) return out;
  for (unsigned long atom : answer.value().items) {
    if (std::string name = impl_->atom_name(atom); !name.empty()) out.push_back(std::move(name));
  }
  return out;
}

}  // namespace quillet::platform::x11
