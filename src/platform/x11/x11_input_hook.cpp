#include "platform/x11/x11_input_hook.h"

#include <X11/XKBlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/x11/injected_input.h"
#include "platform/x11/key_grabs.h"
#include "platform/x11/keymap.h"
#include "platform/x11/x11_connection.h"

namespace quillet::platform::x11 {
namespace {

constexpr auto stop_limit = std::chrono::seconds(5);
constexpr auto drain_limit = std::chrono::seconds(2);
constexpr std::int64_t wheel_step = 120;

MouseButton mouse_button(unsigned button) {
  switch (button) {
    case 1:
      return MouseButton::left;
    case 2:
      return MouseButton::middle;
    case 3:
      return MouseButton::right;
    default:
      return MouseButton::other;
  }
}

// Wheel steps come as presses of buttons 4 to 7: the step and its direction.
std::optional<std::pair<std::int64_t, std::int64_t>> wheel_step_of(unsigned button) {
  switch (button) {
    case 4:
      return std::pair{std::int64_t{0}, wheel_step};
    case 5:
      return std::pair{std::int64_t{0}, -wheel_step};
    case 6:
      return std::pair{-wheel_step, std::int64_t{0}};
    case 7:
      return std::pair{wheel_step, std::int64_t{0}};
    default:
      return std::nullopt;
  }
}

}  // namespace

struct X11InputHook::Impl {
  std::unique_ptr<X11Connection> control;
  std::unique_ptr<X11Connection> data;
  std::unique_ptr<X11Connection> grab;
  std::shared_ptr<InjectedInput> injected;
  int xkb_event_base = 0;
  std::unique_ptr<Keymap> keymap;
  std::unique_ptr<GrabPlanner> planner;
  bool keymap_stale = false;
  std::atomic<bool> mouse = false;
  GrabSet grabs;
  std::array<int, 2> wake{-1, -1};
  XRecordContext context = 0;
  bool end_of_data = false;
  // Recorded device events not yet dispatched, in the server's order.
  std::deque<xEvent> recorded_events;

  std::mutex mutex;
  std::condition_variable stopped;
  HookCallback callback;
  SwallowSet declared;
  bool declared_changed = false;
  bool stopping = false;
  bool running = false;

  ~Impl() {
    for (int fd : wake) {
      if (fd >= 0) ::close(fd);
    }
  }

  void wake_loop() {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(wake[1], &byte, 1);
  }

  bool load_keymap() {
    std::unique_ptr<Keymap> loaded = Keymap::load(grab->display());
    if (!loaded) return false;
    XkbStateRec state{};
    XkbGetState(grab->display(), XkbUseCoreKbd, &state);
    keymap = std::move(loaded);
    planner = std::make_unique<GrabPlanner>(*keymap, state.group);
    keymap_stale = false;
    return true;
  }

  std::optional<HookEvent> dispatch(const HookEvent& event) {
    HookCallback call;
    {
      std::lock_guard lock(mutex);
      call = callback;
    }
    std::optional<HookEvent> answer = call ? call(event) : std::optional<HookEvent>(event);
    apply_declaration();
    return answer;
  }

  // Brings the passive grabs in line with the latest declaration.
  void apply_declaration() {
    SwallowSet set;
    {
      std::lock_guard lock(mutex);
      if (!declared_changed) return;
      declared_changed = false;
      set = declared;
    }
    if (planner) apply_grabs(planner->plan(set));
  }

  void apply_grabs(const GrabSet& wanted) {
    Display* d = grab->display();
    const Window root = grab->root();
    for (const Grab& g : grabs.keys) {
      if (!wanted.keys.contains(g)) XUngrabKey(d, static_cast<int>(g.code), g.modifiers, root);
    }
    for (const Grab& g : grabs.buttons) {
      if (!wanted.buttons.contains(g)) XUngrabButton(d, g.code, g.modifiers, root);
    }
    for (const Grab& g : wanted.keys) {
      if (grabs.keys.contains(g)) continue;
      // Another client's grab of the same key gives BadAccess: that key then
      // cannot be swallowed, the others still can.
      ErrorTrap trap(d);
      XGrabKey(d, static_cast<int>(g.code), g.modifiers, root, False, GrabModeAsync, GrabModeSync);
      (void)trap.failed();
    }
    for (const Grab& g : wanted.buttons) {
      if (grabs.buttons.contains(g)) continue;
      ErrorTrap trap(d);
      XGrabButton(d, g.code, g.modifiers, root, False, ButtonPressMask | ButtonReleaseMask,
                  GrabModeSync, GrabModeAsync, None, None);
      (void)trap.failed();
    }
    grabs = wanted;
    XSync(d, False);
  }

  HookEvent key_event(KeyCode32 keycode, ModifierState state, bool press) {
    HookEvent event;
    event.kind = press ? HookEventKind::key_press : HookEventKind::key_release;
    event.time = std::chrono::system_clock::now();
    if (const auto extra = injected->take(InjectedInput::Kind::key, keycode, press)) {
      event.injected = true;
      event.extra_info = *extra;
    } else if (keymap_stale && load_keymap()) {
      std::lock_guard lock(mutex);
      declared_changed = true;
    }
    if (!keymap) return event;
    event.key = keymap->virtual_key(keycode, state).value_or(0);
    if (press) {
      std::string text = keymap->text(keycode, state);
      if (!text.empty()) event.text = std::move(text);
      event.dead_key = keymap->dead_key(keycode, state);
    }
    return event;
  }

  HookEvent button_event(unsigned button, bool press, int x, int y) {
    HookEvent event;
    event.time = std::chrono::system_clock::now();
    event.x = x;
    event.y = y;
    if (const auto extra = injected->take(InjectedInput::Kind::button, button, press)) {
      event.injected = true;
      event.extra_info = *extra;
    }
    if (const auto wheel = wheel_step_of(button)) {
      event.kind = HookEventKind::wheel;
      event.wheel_dx = wheel->first;
      event.wheel_dy = wheel->second;
      return event;
    }
    event.kind = press ? HookEventKind::button_press : HookEventKind::button_release;
    event.button = mouse_button(button);
    return event;
  }

  // Whether a recorded press is one that a grab catches: the grab
  // connection then brings it, and its answer.
  bool caught(const xEvent& raw) const {
    const int type = raw.u.u.type & 0x7F;
    const unsigned detail = raw.u.u.detail;
    const ModifierState state = raw.u.keyButtonPointer.state;
    if (type == KeyPress) return grabs.catches_key(detail, state);
    if (type == ButtonPress) return mouse && grabs.catches_button(detail, state);
    return false;
  }

  // One recorded device event that no grab catches.
  void recorded(const xEvent& raw) {
    const int type = raw.u.u.type & 0x7F;
    const unsigned detail = raw.u.u.detail;
    const ModifierState state = raw.u.keyButtonPointer.state;
    const int x = raw.u.keyButtonPointer.rootX;
    const int y = raw.u.keyButtonPointer.rootY;
    if (type != KeyPress && type != KeyRelease && !mouse) return;
    switch (type) {
      case KeyPress:
        dispatch(key_event(detail, state, true));
        break;
      case KeyRelease:
        dispatch(key_event(detail, state, false));
        break;
      case ButtonPress:
        dispatch(button_event(detail, true, x, y));
        break;
      case ButtonRelease:
        // A wheel step is its press alone.
        if (!wheel_step_of(detail)) dispatch(button_event(detail, false, x, y));
        break;
      case MotionNotify: {
        HookEvent event;
        event.kind = HookEventKind::mouse_move;
        event.x = x;
        event.y = y;
        event.time = std::chrono::system_clock::now();
        dispatch(event);
        break;
      }
      default:
        break;
    }
  }

  static void on_record(XPointer closure, XRecordInterceptData* data) {
    auto* self = reinterpret_cast<Impl*>(closure);
    if (data->category == XRecordFromServer && data->data_len * 4 >= sizeof(xEvent)) {
      self->recorded_events.push_back(*reinterpret_cast<const xEvent*>(data->data));
    } else if (data->category == XRecordEndOfData) {
      self->end_of_data = true;
    }
    XRecordFreeData(data);
  }

  // One event of the grab connection: a grabbed press waits frozen for its answer.
  void grabbed(XEvent& event) {
    Display* d = grab->display();
    if (event.type == KeyPress) {
      dispatch_recorded_before(KeyPress, event.xkey.keycode);
      const std::optional<HookEvent> answer =
          dispatch(key_event(event.xkey.keycode, event.xkey.state, true));
      // A swallowed press ends its grab rather than thawing it: the grab would
      // otherwise last until the key's release, and the keys we send meanwhile
      // (an expansion's Backspaces) would come to us instead of the window.
      if (answer) {
        XAllowEvents(d, ReplayKeyboard, event.xkey.time);
      } else {
        XUngrabKeyboard(d, event.xkey.time);
      }
      XFlush(d);
    } else if (event.type == ButtonPress) {
      dispatch_recorded_before(ButtonPress, event.xbutton.button);
      const std::optional<HookEvent> answer = dispatch(
          button_event(event.xbutton.button, true, event.xbutton.x_root, event.xbutton.y_root));
      XAllowEvents(d, answer ? ReplayPointer : AsyncPointer, event.xbutton.time);
      XFlush(d);
    } else if (event.type == xkb_event_base) {
      const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
      // One changed symbol is the synthesizer lending a spare key a character.
      if (xkb.any.xkb_type == XkbNewKeyboardNotify ||
          (xkb.any.xkb_type == XkbMapNotify && xkb.map.num_key_syms > 1)) {
        keymap_stale = true;
      }
    }
  }

  // Records keys and the mouse from now on (the mouse's events are dropped
  // until its hook is installed); the loop takes the recorded events.
  SysStatus start_recording() {
    if (context) return {};
    XRecordRange* range = XRecordAllocRange();
    if (!range) return SystemError{error_not_found, "Cannot allocate a recording range"};
    range->device_events.first = KeyPress;
    range->device_events.last = MotionNotify;
    XRecordClientSpec clients = XRecordAllClients;
    context = XRecordCreateContext(control->display(), 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(control->display(), False);
    if (!context) return SystemError{error_access_denied, "Cannot create a recording context"};
    end_of_data = false;
    if (!XRecordEnableContextAsync(data->display(), context, &Impl::on_record,
                                   reinterpret_cast<XPointer>(this))) {
      XRecordFreeContext(control->display(), context);
      context = 0;
      return SystemError{error_access_denied, "Cannot enable the recording"};
    }
    XFlush(data->display());
    return {};
  }

  void stop_recording() {
    if (!context) return;
    XRecordDisableContext(control->display(), context);
    XSync(control->display(), False);
    const auto deadline = std::chrono::steady_clock::now() + drain_limit;
    while (!end_of_data && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{ConnectionNumber(data->display()), POLLIN, 0};
      ::poll(&fd, 1, 20);
      XRecordProcessReplies(data->display());
    }
    XRecordFreeContext(control->display(), context);
    XSync(control->display(), False);
    context = 0;
    recorded_events.clear();
  }

  // The server records a press before it hands the grab its copy, and both
  // connections are flushed by the time a round trip on the grab connection
  // returns. So the recorded events before a grabbed press are all here after
  // one: they are dispatched first, and the press's recorded copy is dropped.
  void dispatch_recorded_before(int type, unsigned detail) {
    XSync(grab->display(), False);
    XRecordProcessReplies(data->display());
    while (!recorded_events.empty()) {
      const xEvent raw = recorded_events.front();
      recorded_events.pop_front();
      if ((raw.u.u.type & 0x7F) == type && raw.u.u.detail == detail && caught(raw)) return;
      recorded(raw);
    }
  }

  // Dispatches the recorded events in order. A caught press waits for its
  // grabbed copy; if a round trip brings none (another client's grab took
  // the press), the recorded copy is dispatched.
  void dispatch_recorded() {
    while (!recorded_events.empty()) {
      if (caught(recorded_events.front())) {
        XSync(grab->display(), False);
        if (XPending(grab->display()) > 0) {
          take_grabbed_events();
          continue;
        }
      }
      const xEvent raw = recorded_events.front();
      recorded_events.pop_front();
      recorded(raw);
    }
  }

  void take_grabbed_events() {
    Display* g = grab->display();
    while (XPending(g) > 0) {
      XEvent event;
      XNextEvent(g, &event);
      grabbed(event);
    }
  }

  void loop() {
    Display* g = grab->display();
    for (;;) {
      std::array<pollfd, 3> fds{pollfd{ConnectionNumber(data->display()), POLLIN, 0},
                                pollfd{ConnectionNumber(g), POLLIN, 0}, pollfd{wake[0], POLLIN, 0}};
      if (XPending(g) == 0) ::poll(fds.data(), fds.size(), -1);
      XRecordProcessReplies(data->display());
      take_grabbed_events();
      dispatch_recorded();
      if (fds[2].revents & POLLIN) {
        char bytes[64];
        while (::read(wake[0], bytes, sizeof bytes) > 0) {
        }
      }
      {
        std::lock_guard lock(mutex);
        if (stopping) return;
      }
      apply_declaration();
    }
  }
};

X11InputHook::X11InputHook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11InputHook::~X11InputHook() {
  stop();
}

SysResult<std::unique_ptr<X11InputHook>> X11InputHook::open(
    const std::string& display_name, std::shared_ptr<InjectedInput> injected) {
  auto impl = std::make_unique<Impl>();
  for (auto* slot : {&impl->control, &impl->data, &impl->grab}) {
    SysResult<std::unique_ptr<X11Connection>> connection = X11Connection::open(display_name);
    if (!connection) return connection.error();
    *slot = std::move(connection).value();
  }
  impl->injected = injected ? std::move(injected) : std::make_shared<InjectedInput>();
  int major = 0;
  int minor = 0;
  if (!XRecordQueryVersion(impl->control->display(), &major, &minor)) {
    return SystemError{error_not_found, "The X server has no RECORD extension"};
  }
  int opcode = 0;
  int error_base = 0;
  major = XkbMajorVersion;
  minor = XkbMinorVersion;
  Display* g = impl->grab->display();
  if (!XkbQueryExtension(g, &opcode, &impl->xkb_event_base, &error_base, &major, &minor)) {
    return SystemError{error_not_found, "The X server has no XKEYBOARD extension"};
  }
  XkbSelectEvents(g, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                  XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
  if (!impl->load_keymap()) return SystemError{error_not_found, "Cannot read the keyboard layout"};
  if (::pipe2(impl->wake.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
    return SystemError{error_access_denied, "Cannot create the hook's wake-up pipe"};
  }
  return std::unique_ptr<X11InputHook>(new X11InputHook(std::move(impl)));
}

void X11InputHook::set_callback(HookCallback callback) {
  std::lock_guard lock(impl_->mutex);
  impl_->callback = std::move(callback);
}

SysStatus X11InputHook::install_keyboard_hook() {
  return impl_->start_recording();
}

SysStatus X11InputHook::install_mouse_hook() {
  if (SysStatus started = impl_->start_recording(); !started) return started;
  impl_->mouse = true;
  return {};
}

void X11InputHook::declare_swallowable(SwallowSet set) {
  {
    std::lock_guard lock(impl_->mutex);
    if (set == impl_->declared && !impl_->declared_changed) return;
    impl_->declared = std::move(set);
    impl_->declared_changed = true;
  }
  impl_->wake_loop();
}

void X11InputHook::run_message_loop() {
  Impl& s = *impl_;
  {
    std::lock_guard lock(s.mutex);
    if (s.stopping) return;
    s.running = true;
    s.declared_changed = true;
  }
  if (s.context) {
    s.apply_declaration();
    s.loop();
  }
  s.apply_grabs(GrabSet{});
  s.stop_recording();
  std::lock_guard lock(s.mutex);
  s.running = false;
  s.stopped.notify_all();
}

void X11InputHook::stop() {
  std::unique_lock lock(impl_->mutex);
  impl_->stopping = true;
  if (!impl_->running) return;
  impl_->wake_loop();
  impl_->stopped.wait_for(lock, stop_limit, [&] { return !impl_->running; });
}

}  // namespace quillet::platform::x11
