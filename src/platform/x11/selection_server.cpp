/*
 * Holds the clipboard and serves it to other clients from one thread, which does the X work from
 * the end of `start` until the destructor joins it. Other threads pass it closures through a
 * locked queue, wake it with an event descriptor and block for the result. Requests are answered
 * by writing to a property of the requestor's window; a large offer becomes a Transfer, moved on
 * each time the requestor deletes that property. Delivery to the focused client sets a flag under
 * a lock of its own, which wait_served watches without involving the thread.
 */
#include "platform/x11/selection_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <thread>

#include "platform/x11/sent_request_wipe.h"
#include "platform/x11/x11_connection.h"

namespace quillet::platform::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// A requestor that stops taking the chunks of an INCR answer is dropped after this.
constexpr auto transfer_limit = std::chrono::seconds(5);
// An upper bound that `start` may lower. It also decides when INCR begins: at this value, 262144
// bytes go whole and 262145 go in chunks.
constexpr std::size_t largest_chunk = 256 * 1024;

// One INCR answer under way.
struct Transfer {
  Window requestor = 0;
  Atom property = 0;
  Atom type = 0;
  // Shared, so a transfer finishes with the content it began with even when the clipboard is lost
  // or published anew meanwhile.
  std::shared_ptr<const std::vector<TargetOffer>> offers{};
  std::size_t offer = 0;
  std::size_t sent = 0;
  Clock::time_point deadline{};
};

}  // namespace

struct SelectionServer::Impl {
  std::unique_ptr<X11Connection> connection;
  Window window = 0;
  int fixes_event_base = 0;
  int wake_fd = -1;
  std::thread thread;
  std::size_t chunk_size = largest_chunk;
  SelectionListener listener;

  // Guards `commands` and `stopping`, nothing else.
  std::mutex mutex;
  std::deque<std::function<void()>> commands;  // run on the thread
  bool stopping = false;

  // Thread-owned state.
  std::shared_ptr<const std::vector<TargetOffer>> offers;
  Time owned_since = CurrentTime;
  std::list<Transfer> transfers;
  // Counts the changes of owner seen so far, our own included.
  std::atomic<std::uint32_t> sequence{1};

  // Whether the offers published last were fetched as data by the window in front.
  std::mutex served_mutex;
  std::condition_variable served_changed;
  // Set back to false by each successful publish, so it speaks of the latest offers.
  bool served = false;

  void set_served(bool value) {
    {
      std::lock_guard lock(served_mutex);
      served = value;
    }
    served_changed.notify_all();
  }

  Display* display() const { return connection->display(); }
  Atom atom(std::string_view name) { return connection->atom(name); }

  // Runs `command` on the thread and waits for its result.
  template <class T>
  T call(std::function<T()> command) {
    // A packaged_task cannot be copied but std::function needs a copyable target, hence the shared
    // pointer.
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(command));
    std::future<T> result = task->get_future();
    {
      std::lock_guard lock(mutex);
      commands.push_back([task] { (*task)(); });
    }
    const std::uint64_t one = 1;
    (void)!write(wake_fd, &one, sizeof one);
    // Blocks until the thread has run the command. Called on that thread itself it would wait
    // forever, so the listener's callbacks, which run there, must not call publish or sequence.
    return result.get();
  }

  void run() {
    for (;;) {
      pollfd fds[2] = {{ConnectionNumber(display()), POLLIN, 0}, {wake_fd, POLLIN, 0}};
      // Without transfers there is nothing to time out and the thread sleeps until woken;
      // otherwise it looks for stale ones at least about every 200 ms.
      const int timeout = transfers.empty() ? -1 : 200;
      poll(fds, 2, timeout);
      if (fds[1].revents & POLLIN) {
        // One read resets the counter however many wakes were added, which is why the whole queue
        // is taken below.
        std::uint64_t count = 0;
        (void)!read(wake_fd, &count, sizeof count);
      }
      std::deque<std::function<void()>> pending;
      {
        std::lock_guard lock(mutex);
        // Commands are taken under the lock but run outside it, so callers can queue more while
        // one is running.
        pending.swap(commands);
        if (stopping && pending.empty()) return;
      }
      for (auto& command : pending) command();
      handle_events();
      drop_stale_transfers();
    }
  }

  void handle_events() {
    // Poll sees the socket alone, not events Xlib has already read into its queue, so the queue is
    // emptied here.
    while (XPending(display()) > 0) {
      XEvent event;
      XNextEvent(display(), &event);
      if (event.type == fixes_event_base + XFixesSelectionNotify) {
        ++sequence;
      } else if (event.type == SelectionRequest) {
        answer(event.xselectionrequest);
      } else if (event.type == SelectionClear && event.xselectionclear.window == window) {
        // Drops just this reference; transfers under way keep theirs.
        offers.reset();
      } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
        // The requestor deletes the property to say it has taken the last piece.
        continue_transfer(event.xproperty.window, event.xproperty.atom);
      } else if (event.type == DestroyNotify) {
        // Erased without `finish`, as a destroyed window has no event mask left to clear.
        transfers.remove_if(
            [&](const Transfer& t) { return t.requestor == event.xdestroywindow.window; });
      }
    }
  }

  // A server time stamp, from a property change on our own window.
  Time server_time() {
    const Atom stamp = atom("_QUILLET_TIMESTAMP");
    // Appending nothing leaves the property as it is but still raises a PropertyNotify, which
    // carries the server's time.
    XChangeProperty(display(), window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    // Blocks until that notice comes and leaves other events queued for handle_events. The
    // callback has no captures, so `this` travels as its argument.
    XIfEvent(
        display(), &event,
        [](Display*, XEvent* e, XPointer arg) -> Bool {
          const auto* self = reinterpret_cast<const Impl*>(arg);
          return e->type == PropertyNotify && e->xproperty.window == self->window;
        },
        reinterpret_cast<XPointer>(this));
    return event.xproperty.time;
  }

  bool take_selection(std::shared_ptr<const std::vector<TargetOffer>> new_offers) {
    const Time now = server_time();
    const Atom clipboard = atom("CLIPBOARD");
    XSetSelectionOwner(display(), clipboard, window, now);
    // The server silently ignores a claim older than the last change of owner, so the outcome has
    // to be asked for. On failure the previous offers stay in place.
    if (XGetSelectionOwner(display(), clipboard) != window) return false;
    offers = std::move(new_offers);
    owned_since = now;
    // Must come before the events are handled: a request among them may already fetch the new
    // offers and set the flag, and a later reset would lose that.
    set_served(false);
    XSync(display(), False);
    handle_events();  // counts our own change of owner
    if (listener.published) listener.published();
    return true;
  }

  void answer(const XSelectionRequestEvent& request) {
    XSelectionEvent notify{};
    notify.type = SelectionNotify;
    notify.display = request.display;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.time = request.time;
    // Old clients name no property: the target serves as one.
    notify.property = request.property != None ? request.property : request.target;
    // The requestor can vanish at any moment, so the trap covers both the property write and the
    // notice.
    ErrorTrap trap(display());
    const Answer written =
        offers && request.owner == window ? write_answer(request, notify.property) : Answer::none;
    // A refusal is sent as well, so the requestor need not wait for its own timeout.
    if (written == Answer::none) notify.property = None;
    XSendEvent(display(), request.requestor, False, NoEventMask,
               reinterpret_cast<XEvent*>(&notify));
    // A requestor that is gone is no concern of ours. The check waits until
    // the server has passed the answer on.
    (void)trap.failed();
    // The announcement of an INCR transfer is a description and does not count as delivery;
    // continue_transfer reports that at its end.
    if (written == Answer::content) {
      flush_and_wipe_output(display());
      delivered(request.requestor);
    }
  }

  // The requestor had an offer's bytes: the paste is taken when it is the
  // window in front's.
  void delivered(Window requestor) {
    if (!of_front_client(requestor)) return;
    set_served(true);
    if (listener.delivered) listener.delivered();
  }

  // Whether the window belongs to the client whose window has the input
  // focus: the one a paste goes to. A clipboard manager that fetches every new
  // clipboard at once is another client. When no client's window has the focus
  // (none, the root, or the window under the pointer) every requestor counts.
  bool of_front_client(Window requestor) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display(), &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == connection->root()) return true;
    // The low bits of a window id are the client's own choice and the rest identify the client.
    // With a mask of 0x1fffff, 0x2400007 reduces to 0x2400000 and 0x2600003 to 0x2600000: two
    // clients.
    const std::uint32_t client_bits =
        ~xcb_get_setup(XGetXCBConnection(display()))->resource_id_mask;
    return (requestor & client_bits) == (focus & client_bits);
  }

  // What an answer holds: nothing, a description (TARGETS, TIMESTAMP, the
  // announcement of an INCR transfer) or an offer's bytes.
  enum class Answer { none, description, content };

  // Needs `offers` to be set and an error trap in place; `answer` sees to both.
  Answer write_answer(const XSelectionRequestEvent& request, Atom property) {
    Display* d = display();
    if (request.target == atom("TARGETS")) {
      std::vector<Atom> targets{atom("TARGETS"), atom("TIMESTAMP")};
      for (const TargetOffer& offer : *offers) targets.push_back(atom(offer.target));
      XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(targets.data()),
                      static_cast<int>(targets.size()));
      return Answer::description;
    }
    if (request.target == atom("TIMESTAMP")) {
      // Xlib takes items of format 32 as longs, even where a long has 64 bits.
      long stamp = static_cast<long>(owned_since);
      XChangeProperty(d, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&stamp), 1);
      return Answer::description;
    }
    for (std::size_t i = 0; i < offers->size(); ++i) {
      const TargetOffer& offer = (*offers)[i];
      if (request.target != atom(offer.target)) continue;
      const Atom type = atom(offer.type);
      if (offer.bytes.size() <= chunk_size) {
        XChangeProperty(d, request.requestor, property, type, 8, PropModeReplace,
                        offer.bytes.data(), static_cast<int>(offer.bytes.size()));
        return Answer::content;
      }
      // Too large for one request: announce the size and send it in chunks.
      XSelectInput(d, request.requestor, PropertyChangeMask | StructureNotifyMask);
      // The events were selected before this announcement goes out because the requestor may
      // delete the property as soon as it sees it, and that deletion starts the first chunk.
      long size = static_cast<long>(offer.bytes.size());
      XChangeProperty(d, request.requestor, property, atom("INCR"), 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&size), 1);
      transfers.push_back(
          {request.requestor, property, type, offers, i, 0, Clock::now() + transfer_limit});
      return Answer::description;
    }
    return Answer::none;
  }

  void continue_transfer(Window requestor, Atom property) {
    const auto found = std::find_if(transfers.begin(), transfers.end(), [&](const Transfer& t) {
      return t.requestor == requestor && t.property == property;
    });
    // The event mask covers every property of the window, so deletions that belong to no transfer
    // arrive too.
    if (found == transfers.end()) return;
    Transfer& transfer = *found;
    const crypto::SecretBytes& bytes = (*transfer.offers)[transfer.offer].bytes;
    // 600000 bytes with chunks of 262144 go as 262144, 262144, 75712 and then 0.
    const std::size_t size = std::min(chunk_size, bytes.size() - transfer.sent);
    ErrorTrap trap(display());
    // The last chunk is followed by an empty one, which ends the transfer.
    XChangeProperty(display(), requestor, property, transfer.type, 8, PropModeReplace,
                    bytes.data() + transfer.sent, static_cast<int>(size));
    transfer.sent += size;
    transfer.deadline = Clock::now() + transfer_limit;
    const bool failed = trap.failed();
    flush_and_wipe_output(display());
    // `transfer` and `bytes` may be dead after this, so the next line uses the parameter instead.
    if (size == 0 || failed) finish(found);
    // The empty chunk answers the deletion of the last data, so by now the requestor has taken
    // everything.
    if (size == 0 && !failed) delivered(requestor);
  }

  void finish(std::list<Transfer>::iterator transfer) {
    const Window requestor = transfer->requestor;
    transfers.erase(transfer);
    // One requestor can have several transfers, and our event mask on its window serves them all;
    // clearing it early would stall the rest.
    const bool still_used = std::any_of(transfers.begin(), transfers.end(), [&](const Transfer& t) {
      return t.requestor == requestor;
    });
    if (!still_used) {
      ErrorTrap trap(display());
      XSelectInput(display(), requestor, NoEventMask);
      (void)trap.failed();
    }
  }

  void drop_stale_transfers() {
    const auto now = Clock::now();
    for (auto it = transfers.begin(); it != transfers.end();) {
      // Saved first because `finish` erases the current element; the other list iterators stay
      // valid.
      const auto next = std::next(it);
      if (it->deadline < now) finish(it);
      it = next;
    }
  }
};

SelectionServer::SelectionServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SysResult<std::unique_ptr<SelectionServer>> SelectionServer::start(const std::string& display_name,
                                                                   SelectionListener listener) {
  SysResult<std::unique_ptr<X11Connection>> connection = X11Connection::open(display_name);
  if (!connection) return connection.error();
  auto impl = std::make_unique<Impl>();
  impl->connection = std::move(connection).value();
  impl->listener = std::move(listener);
  Display* d = impl->display();
  int error_base = 0;
  if (!XFixesQueryExtension(d, &impl->fixes_event_base, &error_base)) {
    return SystemError{error_not_found, "The X server has no XFIXES extension"};
  }
  // The extended size is 0 when the server lacks big requests. Both sizes count units of four
  // bytes.
  const long max_request =
      XExtendedMaxRequestSize(d) > 0 ? XExtendedMaxRequestSize(d) : XMaxRequestSize(d);
  // The 1024 bytes leave room for the request's header. A limit of 65535 units gives 65535 * 4 -
  // 1024 = 261116 bytes, just under largest_chunk.
  impl->chunk_size =
      std::min<std::size_t>(largest_chunk, static_cast<std::size_t>(max_request) * 4 - 1024);
  XSetWindowAttributes attributes{};
  // server_time waits for property notices on this window and would hang without them.
  attributes.event_mask = PropertyChangeMask;
  impl->window = XCreateWindow(d, impl->connection->root(), -10, -10, 1, 1, 0, CopyFromParent,
                               InputOnly, CopyFromParent, CWEventMask, &attributes);
  XFixesSelectSelectionInput(d, impl->connection->root(), impl->atom("CLIPBOARD"),
                             XFixesSetSelectionOwnerNotifyMask |
                                 XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  XSync(d, False);
  impl->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wake_fd < 0) return SystemError{error_not_found, "Cannot create an event descriptor"};
  // The Impl stays at its heap address when the unique_ptr moves into the server, so the thread's
  // pointer remains good.
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<SelectionServer>(new SelectionServer(std::move(impl)));
}

SelectionServer::~SelectionServer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  const std::uint64_t one = 1;
  (void)!write(impl_->wake_fd, &one, sizeof one);
  // The thread must be gone before the descriptor is closed and the window destroyed, since it
  // uses both. Destroying the window also gives up the clipboard if it is still ours.
  impl_->thread.join();
  close(impl_->wake_fd);
  XDestroyWindow(impl_->display(), impl_->window);
}

bool SelectionServer::publish(std::vector<TargetOffer> offers) {
  auto shared = std::make_shared<const std::vector<TargetOffer>>(std::move(offers));
  return impl_->call<bool>([this, shared] { return impl_->take_selection(shared); });
}

bool SelectionServer::wait_served(std::chrono::milliseconds limit) {
  std::unique_lock lock(impl_->served_mutex);
  // Returns at once when the flag is already set, and false when the limit passes first.
  return impl_->served_changed.wait_for(lock, limit, [this] { return impl_->served; });
}

std::uint32_t SelectionServer::sequence() {
  return impl_->call<std::uint32_t>([this] {
    // Fetches the changes of owner the server has already reported, so the count includes them.
    // Clipboard requests found on the way are answered too.
    XSync(impl_->display(), False);
    impl_->handle_events();
    return impl_->sequence.load();
  });
}

unsigned long SelectionServer::window() const {
  // Set before the thread starts and not changed afterwards, so it is read without a lock.
  return impl_->window;
}

}  // namespace quillet::platform::x11
