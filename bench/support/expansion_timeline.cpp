/*
 * Gathers key presses and CLIPBOARD owner changes from an X server and turns them into the
 * durations of one expansion. `open` sets up three connections, a RECORD context and an XFIXES
 * selection watch, then starts a thread in `Impl::run`. That thread appends to `events` under
 * `mutex`, while `clear` and `steps` take the same lock from the caller's side. A caller clears,
 * lets an expansion happen, then asks `steps`, which polls the list until the whole sequence is
 * there or a second has passed. Destroying the object ends the recording and joins the thread.
 */
#include "support/expansion_timeline.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#include <sys/select.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace quillet::bench {

namespace {

enum class Seen { key_press, clipboard_owner };

// `time` is the X server's clock in milliseconds, so both kinds of event can be compared with each
// other and with the times given to `steps`. `keycode` is 0 for a change of owner.
struct Event {
  Seen what;
  unsigned keycode;
  std::uint32_t time;
};

}  // namespace

// An enabled recording occupies the `data` connection, so creating, disabling and freeing the
// context go through `control`. `fixes` has its own connection so that its events are read apart
// from the recording's replies.
struct ExpansionTimeline::Impl {
  Display* control = nullptr;
  Display* data = nullptr;
  Display* fixes = nullptr;
  XRecordContext context = 0;
  int fixes_event_base = 0;
  KeyCode backspace = 0;
  KeyCode v = 0;
  std::atomic<bool> stopping{false};
  std::thread thread;
  std::mutex mutex;
  std::vector<Event> events;

  // `open` can give up at any step, hence the test of each member. With a running thread the order
  // matters: `stopping` is set first, the disable request is flushed so that the server gets it,
  // and the join comes before the connections close, because `run` still reads from two of them.
  ~Impl() {
    if (thread.joinable()) {
      stopping = true;
      XRecordDisableContext(control, context);
      XFlush(control);
      thread.join();
    }
    if (context) XRecordFreeContext(control, context);
    for (Display* d : {fixes, data, control}) {
      if (d) XCloseDisplay(d);
    }
  }

  void add(Event event) {
    std::lock_guard lock(mutex);
    events.push_back(event);
  }

  // Called by the RECORD library from within XRecordProcessReplies. Replies that mark the start or
  // end of the data have another category and are passed over. In a core X event, byte 0 is the
  // type, whose top bit only marks a sent event and is masked off, and byte 1 is the keycode. The
  // data must be freed on every path.
  static void recorded(XPointer closure, XRecordInterceptData* intercepted) {
    auto* self = reinterpret_cast<Impl*>(closure);
    if (intercepted->category == XRecordFromServer && intercepted->data_len > 0) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(intercepted->data);
      if ((bytes[0] & 0x7F) == KeyPress) {
        self->add(
            {Seen::key_press, bytes[1], static_cast<std::uint32_t>(intercepted->server_time)});
      }
    }
    XRecordFreeData(intercepted);
  }

  // Until the recording is disabled: its replies, and the CLIPBOARD's owners.
  void run() {
    const int record_fd = ConnectionNumber(data);
    const int fixes_fd = ConnectionNumber(fixes);
    for (;;) {
      // Xlib may already have moved events from the socket into its own queue, where select cannot
      // see them, so the queue is emptied before each wait.
      while (XPending(fixes) > 0) {
        XEvent event;
        XNextEvent(fixes, &event);
        if (event.type == fixes_event_base + XFixesSelectionNotify) {
          const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
          add({Seen::clipboard_owner, 0, static_cast<std::uint32_t>(notify.timestamp)});
        }
      }
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(record_fd, &ready);
      FD_SET(fixes_fd, &ready);
      // The 50 ms limit lets the loop look at `stopping` and at both queues even when neither
      // socket has anything new.
      timeval wait{0, 50'000};
      if (::select(std::max(record_fd, fixes_fd) + 1, &ready, nullptr, nullptr, &wait) < 0) return;
      XRecordProcessReplies(data);
      if (stopping) {
        // One more pass picks up replies that came in between the last call and the flag.
        XRecordProcessReplies(data);
        return;
      }
    }
  }
};

std::unique_ptr<ExpansionTimeline> ExpansionTimeline::open(const std::string& display,
                                                           std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->control = XOpenDisplay(display.c_str());
  impl->data = XOpenDisplay(display.c_str());
  impl->fixes = XOpenDisplay(display.c_str());
  if (!impl->control || !impl->data || !impl->fixes) {
    error = "cannot open the display " + display;
    return nullptr;
  }
  int major = 0;
  int minor = 0;
  if (!XRecordQueryVersion(impl->control, &major, &minor)) {
    error = "the X server has no RECORD extension";
    return nullptr;
  }
  int fixes_error_base = 0;
  if (!XFixesQueryExtension(impl->fixes, &impl->fixes_event_base, &fixes_error_base)) {
    error = "the X server has no XFIXES extension";
    return nullptr;
  }
  XFixesSelectSelectionInput(impl->fixes, DefaultRootWindow(impl->fixes),
                             XInternAtom(impl->fixes, "CLIPBOARD", False),
                             XFixesSetSelectionOwnerNotifyMask);
  XFlush(impl->fixes);
  impl->backspace = XKeysymToKeycode(impl->control, XK_BackSpace);
  impl->v = XKeysymToKeycode(impl->control, XK_v);

  XRecordRange* range = XRecordAllocRange();
  range->device_events.first = KeyPress;
  range->device_events.last = KeyPress;
  XRecordClientSpec clients = XRecordAllClients;
  impl->context = XRecordCreateContext(impl->control, 0, &clients, 1, &range, 1);
  XFree(range);
  // The context is created on one connection and enabled on another; the server must have handled
  // the creation before the enabling request arrives.
  XSync(impl->control, False);
  if (!impl->context || !XRecordEnableContextAsync(impl->data, impl->context, &Impl::recorded,
                                                   reinterpret_cast<XPointer>(impl.get()))) {
    error = "the key presses cannot be recorded";
    return nullptr;
  }
  impl->thread = std::thread([raw = impl.get()] { raw->run(); });
  return std::unique_ptr<ExpansionTimeline>(new ExpansionTimeline(std::move(impl)));
}

ExpansionTimeline::ExpansionTimeline(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ExpansionTimeline::~ExpansionTimeline() = default;

void ExpansionTimeline::clear() {
  std::lock_guard lock(impl_->mutex);
  impl_->events.clear();
}

std::optional<ExpansionTimeline::Steps> ExpansionTimeline::steps(std::uint32_t space,
                                                                 std::uint32_t text_read) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    {
      std::lock_guard lock(impl_->mutex);
      std::optional<std::uint32_t> first_backspace, last_backspace, clipboard, paste;
      // The scan accepts the steps only in their order: Backspaces until the first change of owner
      // after them, then the first V. With Space at 1000, Backspaces at 1004, 1006 and 1008, the
      // owner at 1015, V at 1020 and the text read at 1030, the steps are 4, 4, 7, 5 and 10 ms.
      for (const Event& e : impl_->events) {
        if (e.time < space) continue;
        if (e.what == Seen::key_press && e.keycode == impl_->backspace && !clipboard) {
          if (!first_backspace) first_backspace = e.time;
          last_backspace = e.time;
        } else if (e.what == Seen::clipboard_owner && last_backspace && !clipboard) {
          clipboard = e.time;
        } else if (e.what == Seen::key_press && e.keycode == impl_->v && clipboard && !paste) {
          paste = e.time;
        }
      }
      if (paste) {
        const auto between = [](std::uint32_t from, std::uint32_t to) {
          // Widened to signed 64 bits, so a `to` before `from` gives a negative figure instead of
          // a huge one.
          return static_cast<double>(static_cast<std::int64_t>(to) - from);
        };
        return Steps{between(space, *first_backspace), between(*first_backspace, *last_backspace),
                     between(*last_backspace, *clipboard), between(*clipboard, *paste),
                     between(*paste, text_read)};
      }
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace quillet::bench
