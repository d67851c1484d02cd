#include "platform/x11/x11_input_hook.h"

#include <X11/XKBlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/log.h"
#include "platform/x11/held_keys.h"
#include "platform/x11/injected_input.h"
#include "platform/x11/key_grabs.h"
#include "platform/x11/key_hold.h"
#include "platform/x11/keymap.h"
#include "platform/x11/passive_grabs.h"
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

// The hook loop's wake-up pipe, kept alive by whoever may still write to it.
struct WakePipe {
  std::array<int, 2> fds{-1, -1};
  ~WakePipe() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  void wake() const {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(fds[1], &byte, 1);
  }
};

// The presses one of the two roads (the recording, the grab) has handled, so
// that the other one leaves them alone whichever comes first; and those let
// go on, with the window whose grab let them go.
class HandledPresses {
 public:
  void add(unsigned keycode, unsigned long time, Window window = None) {
    if (presses_.size() == kept) presses_.pop_front();
    presses_.push_back({keycode, time, window});
  }
  bool take(unsigned keycode, unsigned long time) {
    const auto found = std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) {
      return p.keycode == keycode && p.time == time;
    });
    if (found == presses_.end()) return false;
    presses_.erase(found);
    return true;
  }
  // Whether this press was let go at another window and so comes again: a
  // press goes down the window tree and never reaches a window twice, so one
  // of the same key and time at the same window is another press (many of
  // ours come to one millisecond).
  bool let_go_elsewhere(unsigned keycode, unsigned long time, Window window) const {
    bool elsewhere = false;
    for (const Press& p : presses_) {
      if (p.keycode != keycode || p.time != time) continue;
      if (p.window == window) return false;
      elsewhere = true;
    }
    return elsewhere;
  }

 private:
  struct Press {
    unsigned keycode;
    unsigned long time;
    Window window;
  };
  static constexpr std::size_t kept = 32;
  std::deque<Press> presses_;
};

// How often the loop looks at the hold while it lasts (its limits end it).
constexpr int hold_check_ms = 10;
// How long a held press waits for its key's release before it is sent again
// while the key is still down (a key held to repeat).
constexpr auto release_limit = std::chrono::milliseconds(300);
// How long held keys sent again may take to come back before keys go on anyway.
constexpr auto replay_limit = std::chrono::milliseconds(500);
// How long presses are kept back for modifiers they were not sent with to go
// up; then they go on as they come.
constexpr auto kept_limit = KeyHold::hold_limit;

// The time our grabs are answered with: the server's when it takes the
// answer. The server ignores an answer timed before the latest grab that the
// client holds on any device, and the grabbed event's own time may be: a
// press frozen under a key grab of ours while the user clicks gets a button
// grab of ours that begins later, and a grab on a top-level window that
// takes a press another grab let go on begins at the time of the last event
// the server played from those it held meanwhile. Ignored, an answer would
// leave the keyboard (or the pointer) frozen for every client until we end.
constexpr Time answer_time = CurrentTime;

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
  // The server called the keyboard new: the keymap may have changed.
  bool keymap_unsure = false;
  std::atomic<bool> mouse = false;
  // The grabs the declaration asks for, the last ones asked of the server, and
  // those in place.
  GrabSet planned;
  GrabSet applied;
  GrabSet grabs;
  GrabHistory history;
  // The combinations held elsewhere that the last line named.
  std::string held_said;
  // The grabs on every top-level window (keys that another client holds with
  // some modifiers on the root), the exact combinations refused on the root,
  // and, per key, the modifiers with which another client holds it there.
  std::set<Grab> window_grabs;
  // Our own windows get none of them.
  const std::uint32_t own_pid = static_cast<std::uint32_t>(::getpid());
  // Our own top-level windows (or the frames that hold them), whose focus
  // changes are watched, and whether one of them has the input focus: then no
  // key is grabbed at all.
  std::set<Window> own_top_levels;
  bool own_focus = false;
  std::set<Grab> held_exact;
  std::map<KeyCode32, std::set<std::uint32_t>> held_modifiers;
  // Caps Lock presses swallowed or held, by key code: the lock as it was
  // before the press, which the press and its release must not change.
  std::map<KeyCode32, bool> kept_locks;
  // A press during a hold came past our grabs (another client has the
  // keyboard); said once per hold.
  bool hold_missed_said = false;
  bool taken_elsewhere = false;
  // The server time of the latest key event seen.
  Time last_event_time = 0;
  // A window of the grab connection whose property changes tell the server's time.
  Window clock_window = 0;
  std::shared_ptr<KeyHold> hold;
  HeldKeys held;
  // The modifiers that our own input holds down now. A batch of ours is not
  // atomic: a key of the user's that comes between our Ctrl and our V has
  // Ctrl in its state, which is not the user's.
  ModifierState injected_modifiers = 0;
  // Held presses sent again that have not come back yet, and when the last went.
  int replays_in_flight = 0;
  KeyHold::Clock::time_point last_replay{};
  // Presses of ours and replays that met modifiers they were not sent with
  // (a user's Shift pressed after our look at the keyboard, which our keys
  // cannot let go of), kept back in order with the modifiers they are for,
  // until those others are up; whether presses are kept back or sent again
  // and not come back yet, and since when.
  struct KeptPress {
    KeyCode32 keycode = 0;
    ModifierState mods = 0;
  };
  std::deque<KeptPress> kept;
  bool keeping = false;
  KeyHold::Clock::time_point keeping_since{};
  // Replays of keys that always bring a press (held or kept keys sent again)
  // that have not come back yet: what comes meanwhile was sent before them.
  int presses_in_flight = 0;
  HandledPresses grab_handled;
  HandledPresses record_handled;
  // Presses we let go on: a grab of ours further down the window tree may
  // bring the same press again, which then goes on too.
  HandledPresses replayed;
  std::shared_ptr<WakePipe> wake = std::make_shared<WakePipe>();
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
    if (hold) hold->set_wake({});
  }

  void wake_loop() { wake->wake(); }

  bool load_keymap() {
    std::unique_ptr<Keymap> loaded = Keymap::load(grab->display());
    if (!loaded) return false;
    XkbStateRec state{};
    XkbGetState(grab->display(), XkbUseCoreKbd, &state);
    keymap = std::move(loaded);
    planner = std::make_unique<GrabPlanner>(*keymap, state.group);
    held_modifiers.clear();
    keymap_stale = false;
    keymap_unsure = false;
    return true;
  }

  // Whether the keymap must be read again.
  bool keymap_changed() {
    if (keymap_unsure) {
      keymap_unsure = false;
      if (!keymap || !keymap->matches_server(grab->display())) keymap_stale = true;
    }
    return keymap_stale;
  }

  std::optional<HookEvent> dispatch(const HookEvent& event) {
    HookCallback call;
    {
      std::lock_guard lock(mutex);
      call = callback;
    }
    // Work the callback starts now holds the user's next keys.
    const std::optional<HookEvent> answer = call ? call(event) : std::optional<HookEvent>(event);
    apply_declaration();
    return answer;
  }

  // Brings the passive grabs in line with the latest declaration. With a key
  // hold every key is grabbed all the time: each press then waits until the
  // callback has answered it, so the press that starts a hold is answered
  // before the next key is looked at, and that one is held. While work holds
  // the keys the keyboard is ours even in our own windows, and the hold is
  // told so; held keys sent on to our window go ungrabbed.
  void apply_declaration() {
    bool changed = false;
    SwallowSet set;
    {
      std::lock_guard lock(mutex);
      changed = declared_changed;
      declared_changed = false;
      if (changed) set = declared;
    }
    if (changed && planner) planned = planner->plan(set);
    GrabSet wanted = planned;
    if (hold) wanted.whole_keyboard = true;
    // Keys typed into our own windows reach them ungrabbed: the focus that
    // every grabbed press takes from the window and gives back made the page
    // of a web view miss its keys under mutter (the genius builder's Tab,
    // Enter and Escape), and they are ours to take anyway.
    const bool working = hold && hold->holding(KeyHold::Clock::now());
    if (own_focus && !working) {
      wanted.keys.clear();
      wanted.whole_keyboard = false;
    }
    if (wanted != applied) apply_grabs(wanted);
    if (working && applied.whole_keyboard) hold->keys_taken();
  }

  // Watches the top-level window's focus changes when it is one of ours.
  void watch_if_own(Window window) {
    if (own_top_levels.contains(window)) return;
    if (!PassiveGrabs(grab->display()).shows_window_of(window, own_pid)) return;
    Display* d = grab->display();
    ErrorTrap trap(d);
    XSelectInput(d, window, FocusChangeMask | StructureNotifyMask);
    if (!trap.failed()) own_top_levels.insert(window);
  }

  // Whether the window with the input focus lies in one of our own top-levels.
  bool focus_is_ours() {
    Display* d = grab->display();
    Window window = None;
    int revert = 0;
    XGetInputFocus(d, &window, &revert);
    while (window != None && window != PointerRoot && window != grab->root()) {
      if (own_top_levels.contains(window)) return true;
      Window root = None;
      Window parent = None;
      Window* children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(d, window, &root, &parent, &children, &count)) return false;
      if (children) XFree(children);
      window = parent;
    }
    return false;
  }

  // The focus moved (not just for a grab): into or out of our own windows.
  void focus_changed(const XFocusChangeEvent& focus) {
    if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab) return;
    own_focus = focus_is_ours();
  }

  // Whether the user's key presses are held now: while a hold lasts, while
  // presses of ours wait in the server, while held keys wait, and until the
  // held keys sent again have come back (a key typed meanwhile could reach
  // the server before them).
  bool holding_keys() {
    if (!hold) return false;
    const auto now = KeyHold::Clock::now();
    if (replays_in_flight > 0 && now - last_replay > replay_limit) replays_in_flight = 0;
    if (presses_in_flight > 0 && now - last_replay > replay_limit) presses_in_flight = 0;
    return !held.empty() || replays_in_flight > 0 || !kept.empty() || presses_in_flight > 0 ||
           hold->holding(now) || ours_on_their_way();
  }

  // Whether presses of ours are still to come: queued in the server (the
  // recording brought them), or sent and not come back yet. The work that
  // sent them may have ended, and every key comes to us in the server's
  // order: one of ours that has not come is behind the key we have now.
  bool ours_on_their_way() { return injected->press_in_order_on_its_way() || ours_queued(); }

  // Whether the server has queued a press of ours (the recording brought it)
  // that has not come to us yet: the work that sent it may have ended while
  // the server queues it behind a press of ours that waits for its answer,
  // and a press of the user's queued before it would go on first. A press of
  // ours that brings no event (its key is down already) waits for nothing.
  bool ours_queued() {
    const std::vector<std::uint32_t> ours = injected->presses_on_their_way();
    if (ours.empty()) return false;
    return std::any_of(recorded_events.begin(), recorded_events.end(), [&](const xEvent& raw) {
      return (raw.u.u.type & 0x7F) == KeyPress &&
             std::find(ours.begin(), ours.end(), raw.u.u.detail) != ours.end();
    });
  }

  void replay_arrived(KeyCode32 keycode) {
    if (replays_in_flight > 0) --replays_in_flight;
    if (keymap && always_comes(*keymap, keycode) && presses_in_flight > 0) --presses_in_flight;
  }

  // The modifier bits of `state` that a press sent for `mods` did not meet:
  // those it meets besides, and (`missing`) those it lacks that a key of
  // the layout sets.
  ModifierState modifiers_off(ModifierState state, ModifierState mods, bool missing) const {
    ModifierState off = state & ~mods & replayed_modifiers;
    if (!missing || !keymap) return off;
    for (int bit = 0; bit < 8; ++bit) {
      const ModifierState mask = 1u << bit;
      if ((mods & ~state & replayed_modifiers & mask) && keymap->modifier_key(bit)) off |= mask;
    }
    return off;
  }

  // Whether a grabbed press of ours, or a replay, is kept back (and then
  // swallowed): one that met modifiers other than those it was sent for, and
  // every one after it. A press of ours also waits behind replays still on
  // their way, which were sent before it. Modifier presses go on: they type
  // nothing, and the kept presses are sent again with the modifiers they are
  // for. Meanwhile the user's keys are held.
  bool keep_back(const XKeyEvent& key, const InjectedInput::Sent& sent) {
    if (!hold || !keymap || sent.as_it_comes || !always_comes(*keymap, key.keycode)) return false;
    const bool behind = !kept.empty() || (!sent.replay && presses_in_flight > 0);
    if (!behind && modifiers_off(key.state, sent.mods, sent.replay) == 0) return false;
    if (!keeping) {
      keeping = true;
      keeping_since = KeyHold::Clock::now();
      injected->keeping_presses(true);
    }
    kept.push_back({key.keycode, sent.mods});
    return true;
  }

  // Sends a held or kept press again.
  void send_again(const HeldKey& key, bool as_it_comes = false) {
    replays_in_flight += replay_press(grab->display(), *keymap, *injected, key, as_it_comes);
    if (always_comes(*keymap, key.keycode)) ++presses_in_flight;
    last_replay = KeyHold::Clock::now();
  }

  // The kept presses go again, in order, once everything sent before has come
  // back and the modifiers they did not meet are up; after `kept_limit`, as
  // they are.
  void send_kept() {
    if (kept.empty() || !keymap || presses_in_flight > 0 || ours_on_their_way()) return;
    XkbStateRec now{};
    XkbGetState(grab->display(), XkbUseCoreKbd, &now);
    const bool late = KeyHold::Clock::now() - keeping_since >= kept_limit;
    while (!kept.empty()) {
      const KeptPress press = kept.front();
      if (!late && modifiers_off(now.mods, press.mods, false) != 0) break;
      kept.pop_front();
      send_again(HeldKey{press.keycode, press.mods, true}, late);
    }
  }

  // One key event of our own input (not a replay) has come.
  void injected_key(KeyCode32 keycode, bool press) {
    if (!keymap) return;
    if (press && keymap->virtual_key(keycode, 0) == vk::capital && !kept_locks.empty()) {
      kept_locks.clear();
      injected->lock_put_back();
    }
    for (int bit = 0; bit < 8; ++bit) {
      if (keymap->modifier_key(bit) != keycode) continue;
      const ModifierState mask = 1u << bit;
      injected_modifiers = press ? (injected_modifiers | mask) : (injected_modifiers & ~mask);
    }
  }

  // The server's time now, from a property change on our own window.
  Time server_time() {
    Display* d = grab->display();
    XChangeProperty(d, clock_window, grab->atom("_QUILLET_HOOK_TIME"), XA_STRING, 8, PropModeAppend,
                    nullptr, 0);
    XEvent event;
    XIfEvent(
        d, &event,
        [](Display*, XEvent* e, XPointer window) -> Bool {
          return e->type == PropertyNotify &&
                 e->xproperty.window == *reinterpret_cast<const Window*>(window);
        },
        reinterpret_cast<XPointer>(&clock_window));
    return event.xproperty.time;
  }

  void apply_grabs(const GrabSet& wanted) {
    Display* d = grab->display();
    const Window root = grab->root();
    PassiveGrabs passive(d);
    const Time before = last_event_time;
    std::set<Grab> elsewhere = window_grabs;
    if (wanted.whole_keyboard != grabs.whole_keyboard) {
      // Releasing every key also releases our grabs of single keys.
      passive.ungrab_keys(root, {Grab{any_key, any_modifiers}});
      grabs.keys.clear();
      held_exact.clear();
      elsewhere.clear();
      if (wanted.whole_keyboard)
        elsewhere = passive.grab_keys(root, {Grab{any_key, any_modifiers}});
      grabs.whole_keyboard = wanted.whole_keyboard;
    }
    // Single keys are grabbed while every key is not.
    const std::set<Grab> singles = grabs.whole_keyboard ? std::set<Grab>{} : wanted.keys;
    std::vector<Grab> gone;
    std::vector<Grab> added;
    std::set_difference(grabs.keys.begin(), grabs.keys.end(), singles.begin(), singles.end(),
                        std::back_inserter(gone));
    std::set_difference(singles.begin(), singles.end(), grabs.keys.begin(), grabs.keys.end(),
                        std::back_inserter(added));
    passive.ungrab_keys(root, gone);
    for (const Grab& g : gone) {
      held_exact.erase(g);
      elsewhere.erase(g);
    }
    // A key refused with any modifiers is grabbed on the top-level windows.
    for (const Grab& g : passive.grab_keys(root, added)) {
      (g.modifiers == any_modifiers ? elsewhere : held_exact).insert(g);
    }
    grabs.keys = singles;
    place_window_grabs(passive, elsewhere);
    grabs.held_keys = held_exact;
    for (const Grab& g : window_grabs) {
      for (std::uint32_t m : held_modifiers_of(passive, g.code))
        grabs.held_keys.insert({g.code, m});
    }

    std::vector<Grab> released;
    std::vector<Grab> pressed;
    std::set_difference(grabs.buttons.begin(), grabs.buttons.end(), wanted.buttons.begin(),
                        wanted.buttons.end(), std::back_inserter(released));
    std::set_difference(wanted.buttons.begin(), wanted.buttons.end(), grabs.buttons.begin(),
                        grabs.buttons.end(), std::back_inserter(pressed));
    passive.ungrab_buttons(root, released);
    for (const Grab& g : released) grabs.held_buttons.erase(g);
    grabs.held_buttons.merge(passive.grab_buttons(root, pressed));
    grabs.buttons = wanted.buttons;
    applied = wanted;
    XSync(d, False);
    const Time after = server_time();
    history.changed(static_cast<std::uint32_t>(before), static_cast<std::uint32_t>(after), grabs);
    say_held_combinations();
  }

  // Brings the grabs on every top-level window in line with `wanted`.
  void place_window_grabs(PassiveGrabs& passive, const std::set<Grab>& wanted) {
    std::vector<Grab> gone;
    std::vector<Grab> added;
    std::set_difference(window_grabs.begin(), window_grabs.end(), wanted.begin(), wanted.end(),
                        std::back_inserter(gone));
    std::set_difference(wanted.begin(), wanted.end(), window_grabs.begin(), window_grabs.end(),
                        std::back_inserter(added));
    if (gone.empty() && added.empty()) return;
    for (const Window window : passive.top_levels()) {
      passive.ungrab_keys(window, gone);
      if (!passive.shows_window_of(window, own_pid)) (void)passive.grab_keys(window, added);
    }
    window_grabs = wanted;
  }

  // A window that appeared on the root gets the grabs every top-level window has.
  void top_level_created(Window window) {
    if (window_grabs.empty()) return;
    PassiveGrabs passive(grab->display());
    if (passive.shows_window_of(window, own_pid)) return;
    (void)passive.grab_keys(window, {window_grabs.begin(), window_grabs.end()});
  }

  void top_level_left(Window window) {
    if (window_grabs.empty()) return;
    PassiveGrabs passive(grab->display());
    passive.ungrab_keys(window, {window_grabs.begin(), window_grabs.end()});
  }

  // The sets of modifiers with which another client holds the key on the
  // root, asked once per keymap: of the modifiers that a key sets.
  const std::set<std::uint32_t>& held_modifiers_of(PassiveGrabs& passive, KeyCode32 keycode) {
    const auto known = held_modifiers.find(keycode);
    if (known != held_modifiers.end()) return known->second;
    std::uint32_t bound = 0;
    if (keymap) {
      for (int bit = 0; bit < 8; ++bit) {
        if (keymap->modifier_key(bit)) bound |= 1u << bit;
      }
    }
    std::vector<std::uint32_t> sets;
    for (std::uint32_t m = 0; m < 256; ++m) {
      if ((m & ~bound) == 0) sets.push_back(m);
    }
    return held_modifiers[keycode] = passive.held_modifiers(grab->root(), keycode, sets);
  }

  // One line whenever the combinations that other programs keep from us
  // change; grabs let go (while one of our windows has the focus) hold none,
  // and the same ones held again when they are back are not said again.
  void say_held_combinations() {
    if (!keymap) return;
    const std::string held = describe_combinations(grabs.held_keys, grabs.held_buttons, *keymap);
    if (held.empty() || held == held_said) return;
    held_said = held;
    core::log_err(core::LogTag::keyboard_hook,
                  "Key combinations that another program holds go to it, not to us: " + held);
  }

  // A key event as the callback gets it, made at the server's `time`; `sent`
  // is what we sent it as, if we did.
  HookEvent key_event(KeyCode32 keycode, ModifierState state, bool press, Time time,
                      const std::optional<InjectedInput::Sent>& sent) {
    HookEvent event;
    event.kind = press ? HookEventKind::key_press : HookEventKind::key_release;
    event.time = std::chrono::system_clock::now();
    event.stamp_ms = static_cast<std::uint32_t>(time);
    if (sent) {
      event.injected = true;
      event.extra_info = sent->extra_info;
    } else if (keymap_changed() && load_keymap()) {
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

  HookEvent button_event(unsigned button, bool press, int x, int y, Time time) {
    HookEvent event;
    event.time = std::chrono::system_clock::now();
    event.stamp_ms = static_cast<std::uint32_t>(time);
    event.x = x;
    event.y = y;
    if (const auto sent = injected->take(InjectedInput::Kind::button, button, press)) {
      event.injected = true;
      event.extra_info = sent->extra_info;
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

  // Whether a recorded press may be one that a grab caught: the grab
  // connection then brings it, and its answer. Key grabs are judged by those in
  // place at the press's server time; a press that came while they changed
  // may have been caught.
  std::optional<bool> caught(const xEvent& raw) const {
    const int type = raw.u.u.type & 0x7F;
    const unsigned detail = raw.u.u.detail;
    const ModifierState state = raw.u.keyButtonPointer.state;
    if (type == KeyPress) {
      return history.caught_key(detail, state,
                                static_cast<std::uint32_t>(raw.u.keyButtonPointer.time));
    }
    if (type == ButtonPress) return mouse && grabs.catches_button(detail, state);
    return false;
  }

  // One recorded device event that no grab brought.
  void recorded(const xEvent& raw) {
    const int type = raw.u.u.type & 0x7F;
    const unsigned detail = raw.u.u.detail;
    const ModifierState state = raw.u.keyButtonPointer.state;
    const Time time = raw.u.keyButtonPointer.time;
    if (type == KeyPress || type == KeyRelease) last_event_time = time;
    const int x = raw.u.keyButtonPointer.rootX;
    const int y = raw.u.keyButtonPointer.rootY;
    if (type != KeyPress && type != KeyRelease && !mouse) return;
    switch (type) {
      case KeyPress:
        // The grab brought it already.
        if (grab_handled.take(detail, time)) break;
        // Should the grab bring it yet, it lets it pass.
        record_handled.add(detail, time);
        recorded_key(detail, state, true, time);
        break;
      case KeyRelease:
        recorded_key(detail, state, false, time);
        break;
      case ButtonPress:
        dispatch(button_event(detail, true, x, y, time));
        break;
      case ButtonRelease:
        // A wheel step is its press alone.
        if (!wheel_step_of(detail)) dispatch(button_event(detail, false, x, y, time));
        break;
      case MotionNotify: {
        HookEvent event;
        event.kind = HookEventKind::mouse_move;
        event.x = x;
        event.y = y;
        event.time = std::chrono::system_clock::now();
        event.stamp_ms = static_cast<std::uint32_t>(time);
        dispatch(event);
        break;
      }
      default:
        break;
    }
  }

  void recorded_key(KeyCode32 keycode, ModifierState state, bool press, Time time) {
    auto sent = injected->take(InjectedInput::Kind::key, keycode, press, state);
    // While a user's Caps Lock is kept no key of ours went down on it (ours
    // would have taken the lock over): its release is the user's, even when
    // it met a note of ours that no event of ours claimed.
    if (sent && !sent->replay && !press && kept_locks.contains(keycode)) sent.reset();
    // A held key sent again was handled when it was taken from the queue.
    if (sent && sent->replay) {
      if (press) replay_arrived(keycode);
      return;
    }
    if (sent) injected_key(keycode, press);
    if (!sent && !press) lock_key_released(keycode);
    if (!sent && press && taken_elsewhere && holding_keys() && !hold_missed_said) {
      hold_missed_said = true;
      core::log_err(core::LogTag::keyboard_hook,
                    "Another program holds the keyboard: keys typed now are not held while our "
                    "input is on its way");
    }
    if (!sent && !press && held.hold_release(keycode, state, time)) return;
    dispatch(key_event(keycode, state, press, time, sent));
  }

  // A Caps Lock press that is swallowed or held changes the lock as it goes
  // down (before any grab has it): the lock is put back. Its release would
  // undo a lock that was on before the press, so the lock is put back after
  // it too, unless our own Caps Lock went down meanwhile (then the lock is
  // its). Our own Caps Lock waits from the press until the lock is put back
  // after the release (see InjectedInput).
  void keep_lock(const XKeyEvent& key) {
    if (!is_lock_key(key)) return;
    injected->keeping_lock();
    const bool locked = (key.state & lock_mask) != 0;
    kept_locks[key.keycode] = locked;
    set_lock(locked);
  }

  void lock_key_released(KeyCode32 keycode) {
    const auto kept = kept_locks.find(keycode);
    if (kept == kept_locks.end()) return;
    const bool locked = kept->second;
    kept_locks.erase(kept);
    set_lock(locked);
    injected->lock_put_back();
  }

  bool is_lock_key(const XKeyEvent& key) const {
    return keymap && keymap->virtual_key(key.keycode, key.state) == vk::capital;
  }

  // Sets the lock, and returns once the server has: our own Caps Lock sent
  // after this comes after it.
  void set_lock(bool locked) {
    Display* d = grab->display();
    XkbLockModifiers(d, XkbUseCoreKbd, lock_mask, locked ? lock_mask : 0);
    XSync(d, False);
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
      dispatch_recorded_before(KeyPress, event.xkey.keycode, event.xkey.time);
      answer_grabbed_key(event.xkey);
    } else if (event.type == ButtonPress) {
      dispatch_recorded_before(ButtonPress, event.xbutton.button, event.xbutton.time);
      const std::optional<HookEvent> answer =
          dispatch(button_event(event.xbutton.button, true, event.xbutton.x_root,
                                event.xbutton.y_root, event.xbutton.time));
      XAllowEvents(d, answer ? ReplayPointer : AsyncPointer, answer_time);
      XFlush(d);
    } else if (event.type == CreateNotify && event.xcreatewindow.parent == grab->root()) {
      top_level_created(event.xcreatewindow.window);
    } else if (event.type == MapNotify && event.xmap.event == grab->root()) {
      watch_if_own(event.xmap.window);
    } else if (event.type == DestroyNotify && event.xdestroywindow.event != grab->root()) {
      own_top_levels.erase(event.xdestroywindow.window);
    } else if (event.type == FocusIn || event.type == FocusOut) {
      focus_changed(event.xfocus);
    } else if (event.type == ReparentNotify) {
      // Moved into a manager's frame, which has the grabs, a window lets go
      // of its own (a second grab on the way down would take each press
      // again); moved back onto the root, it takes them.
      if (event.xreparent.parent == grab->root()) {
        top_level_created(event.xreparent.window);
      } else {
        top_level_left(event.xreparent.window);
        // A frame that holds one of our windows lets go too.
        if (PassiveGrabs(grab->display()).shows_window_of(event.xreparent.window, own_pid)) {
          top_level_left(event.xreparent.parent);
        }
      }
    } else if (event.type == xkb_event_base) {
      const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
      if (xkb.any.xkb_type == XkbNewKeyboardNotify) keymap_unsure = true;
      // Also when the synthesizer lent a spare key a character: another
      // program may type on that key (xdotool takes any key that gives its
      // character), and its presses are the user's. The map is read again at
      // the next key that is not ours.
      if (xkb.any.xkb_type == XkbMapNotify) keymap_stale = true;
    }
  }

  // A grabbed key press: ours goes through the callback and on (or not); the
  // user's is held while ours is on its way, modifiers excepted.
  void answer_grabbed_key(const XKeyEvent& key) {
    last_event_time = key.time;
    if (replayed.let_go_elsewhere(key.keycode, key.time, key.window) ||
        record_handled.take(key.keycode, key.time)) {
      // Handled already: by this road, or by the recording while this grab
      // was not yet in place.
      let_go(key);
      return;
    }
    const auto sent = injected->take(InjectedInput::Kind::key, key.keycode, true, key.state);
    if (sent && sent->replay) {
      replay_arrived(key.keycode);
      if (keep_back(key, *sent)) {
        swallow();
      } else {
        let_go(key);
      }
      return;
    }
    if (sent) injected_key(key.keycode, true);
    if (!sent && holding_keys() && keymap &&
        !is_modifier_key(keymap->virtual_key(key.keycode, key.state).value_or(0))) {
      held.hold_press(key.keycode, key.state & ~injected_modifiers, key.time);
      keep_lock(key);
      swallow();
      return;
    }
    // Our own Caps Lock that the callback has a worker send waits until the
    // lock this press changes is put back.
    const bool user_lock = !sent && is_lock_key(key);
    if (user_lock) injected->keeping_lock();
    const std::optional<HookEvent> answer =
        dispatch(key_event(key.keycode, key.state, true, key.time, sent));
    if (answer && sent && keep_back(key, *sent)) {
      swallow();
    } else if (answer) {
      if (user_lock) injected->lock_put_back();
      let_go(key);
    } else {
      if (!sent) keep_lock(key);
      swallow();
    }
  }

  // Lets the grabbed press go on to its window.
  void let_go(const XKeyEvent& key) {
    replayed.add(key.keycode, key.time, key.window);
    Display* d = grab->display();
    XAllowEvents(d, ReplayKeyboard, answer_time);
    XFlush(d);
  }

  // Drops the grabbed press by ending its grab, which also lets the keyboard
  // go on: what comes next is grabbed afresh, not delivered to us under this
  // grab, and what we send meanwhile reaches the focused window (the key's
  // release reaches it too).
  void swallow() {
    Display* d = grab->display();
    XUngrabKeyboard(d, answer_time);
    XFlush(d);
  }

  // Once the hold is over, the held keys go through the callback in order and
  // on to the focused window (the presses of ours that the server had queued
  // have come before them); a key that starts a new hold leaves the rest held.
  // Kept presses go first.
  void replay_held() {
    if (!hold) return;
    send_kept();
    while (!held.empty() && kept.empty() && !hold->holding(KeyHold::Clock::now()) &&
           !ours_on_their_way() && !held.waits_for_release(KeyHold::Clock::now(), release_limit)) {
      const HeldKey key = *held.next();
      const std::optional<HookEvent> answer =
          dispatch(key_event(key.keycode, key.state, key.press, key.time, std::nullopt));
      if (key.press && answer && keymap) send_again(key);
    }
    if (keeping && kept.empty() && presses_in_flight == 0) {
      keeping = false;
      injected->keeping_presses(false);
    }
    apply_declaration();
  }

  // At the end of the run the kept and held keys go on without the callback.
  void release_held() {
    while (!kept.empty() && keymap) {
      const KeptPress press = kept.front();
      kept.pop_front();
      replay_press(grab->display(), *keymap, *injected, HeldKey{press.keycode, press.mods, true},
                   true);
    }
    keeping = false;
    injected->keeping_presses(false);
    while (const std::optional<HeldKey> key = held.next()) {
      if (key->press && keymap) replay_press(grab->display(), *keymap, *injected, *key);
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
  // one: they are dispatched first, and the press's recorded copy is dropped
  // (noted as handled, should it come later all the same).
  void dispatch_recorded_before(int type, unsigned detail, Time time) {
    XSync(grab->display(), False);
    XRecordProcessReplies(data->display());
    while (!recorded_events.empty()) {
      const xEvent raw = recorded_events.front();
      recorded_events.pop_front();
      if ((raw.u.u.type & 0x7F) == type && raw.u.u.detail == detail &&
          raw.u.keyButtonPointer.time == time) {
        return;
      }
      recorded(raw);
    }
    if (type == KeyPress) grab_handled.add(detail, time);
  }

  // Dispatches the recorded events in order. A caught press waits for its
  // grabbed copy; if a round trip brings none (another client's grab took
  // the press), the recorded copy is dispatched (`taken_elsewhere` meanwhile).
  void dispatch_recorded() {
    while (!recorded_events.empty()) {
      const std::optional<bool> grabbed = caught(recorded_events.front());
      if (grabbed.value_or(true)) {
        XSync(grab->display(), False);
        if (XPending(grab->display()) > 0) {
          take_grabbed_events();
          continue;
        }
      }
      const xEvent raw = recorded_events.front();
      recorded_events.pop_front();
      taken_elsewhere = grabbed.value_or(false);
      recorded(raw);
      taken_elsewhere = false;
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
                                pollfd{ConnectionNumber(g), POLLIN, 0},
                                pollfd{wake->fds[0], POLLIN, 0}};
      const int timeout = holding_keys() ? hold_check_ms : -1;
      if (XPending(g) == 0) ::poll(fds.data(), fds.size(), timeout);
      XRecordProcessReplies(data->display());
      take_grabbed_events();
      dispatch_recorded();
      if (fds[2].revents & POLLIN) {
        char bytes[64];
        while (::read(wake->fds[0], bytes, sizeof bytes) > 0) {
        }
      }
      {
        std::lock_guard lock(mutex);
        if (stopping) return;
      }
      replay_held();
    }
  }
};

X11InputHook::X11InputHook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11InputHook::~X11InputHook() {
  stop();
}

SysResult<std::unique_ptr<X11InputHook>> X11InputHook::open(const std::string& display_name,
                                                            std::shared_ptr<InjectedInput> injected,
                                                            std::shared_ptr<KeyHold> hold) {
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
  // New top-level windows, which may need grabs of their own.
  XSelectInput(g, impl->grab->root(), SubstructureNotifyMask);
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  impl->clock_window = XCreateWindow(g, impl->grab->root(), -10, -10, 1, 1, 0, CopyFromParent,
                                     InputOnly, CopyFromParent, CWEventMask, &attributes);
  if (!impl->load_keymap()) return SystemError{error_not_found, "Cannot read the keyboard layout"};
  if (::pipe2(impl->wake->fds.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
    return SystemError{error_access_denied, "Cannot create the hook's wake-up pipe"};
  }
  if (hold) {
    hold->set_wake([wake = impl->wake] { wake->wake(); });
    impl->hold = std::move(hold);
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
    for (const Window window : PassiveGrabs(s.grab->display()).top_levels()) s.watch_if_own(window);
    s.own_focus = s.focus_is_ours();
    s.apply_declaration();
    core::log_out(core::LogTag::keyboard_hook, "Keyboard grabs in place");
    s.loop();
  }
  s.release_held();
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
