/*
 * Simulates one user's desktop: keyboard and mouse input, top-level windows with their children,
 * and the messages sent to them. Injected input and the user's own both end in `key_event` or
 * `mouse_event`, which show the event to the hook first and change key state, cursor or windows
 * only if it passes. `input_mutex_` keeps input sequences whole and is taken before `mutex_`,
 * which guards the state. Methods ending in `_locked` expect `mutex_` to be held. It is released
 * before the hook is called, so that a hook handler can query the desktop.
 */
#include "platform/sim/sim_desktop.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/utf16.h"

namespace quillet::platform::sim {
namespace {

constexpr std::int32_t screen_width = 1920;
constexpr std::int32_t screen_height = 1080;
// One monitor with the taskbar along its bottom edge.
constexpr std::int32_t taskbar_height = 40;

// The hook and the key state name the left key for a generic modifier.
VirtualKey specific_key(VirtualKey key) {
  // Modifier state is worked out from the left and right keys alone, so a generic Shift stored as
  // it came would not count as held.
  switch (key) {
    case vk::shift:
      return vk::lshift;
    case vk::control:
      return vk::lcontrol;
    case vk::menu:
      return vk::lmenu;
    default:
      return key;
  }
}

// Right and bottom edges are outside: a window from x 0 to 100 contains 99 but not 100, so two
// adjoining windows never both claim a point.
bool contains(const Rect& r, Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The static lives until the program ends, so a desktop made without a clock of its own can go on
// referring to it.
core::Clock& system_clock() {
  static core::SystemClock clock;
  return clock;
}

}  // namespace

SimDesktop::SimDesktop() : SimDesktop(system_clock()) {}

SimDesktop::SimDesktop(core::Clock& clock) : clock_(clock), layout_(&us_layout()) {
  // A launched program shows up as a window titled with the file name, holding a form of one
  // field.
  programs_.on_launch([this](const std::string& file) {
    open_window({.class_name = u"LaunchedApp", .title = utf8_to_utf16(file)},
                std::make_shared<FormApp>(1));
  });
}

SimDesktop::~SimDesktop() {
  // The threads are moved out under the lock but joined without it, because their actions take
  // `mutex_` themselves and would otherwise wait for it forever. With a real clock this waits
  // until the pending delays have run out.
  std::vector<std::thread> timers;
  {
    std::lock_guard lock(mutex_);
    timers.swap(timers_);
  }
  for (std::thread& timer : timers) timer.join();
}

// Stamps the event with the desktop's clock, so with a virtual clock the event times follow
// simulated time. The caller fills in the key, button or position.
HookEvent SimDesktop::make_event(HookEventKind kind, Origin origin) {
  HookEvent event;
  event.kind = kind;
  event.time = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          clock_.utc_now().time_since_epoch()));
  event.injected = origin.injected;
  event.extra_info = origin.extra_info;
  return event;
}

// Runs an action later. A virtual clock runs it when simulated time gets there; any other clock
// gets a thread that sleeps and is joined by the destructor. Either way the action runs outside
// the caller's locks and has to take its own.
void SimDesktop::after(std::chrono::nanoseconds delay, std::function<void()> action) {
  if (auto* virtual_clock = dynamic_cast<core::VirtualClock*>(&clock_)) {
    virtual_clock->run_at(virtual_clock->monotonic_now() + delay, std::move(action));
    return;
  }
  std::lock_guard lock(mutex_);
  timers_.emplace_back([this, delay, action = std::move(action)] {
    clock_.sleep(delay);
    action();
  });
}

// ---- Input ----

std::uint32_t SimDesktop::send_input(std::span<const Input> inputs) {
  // Held for the whole batch, so keys from another thread cannot land between two inputs of one
  // call.
  std::lock_guard input_lock(input_mutex_);
  auto count = static_cast<std::uint32_t>(inputs.size());
  {
    std::lock_guard lock(mutex_);
    // The full batch is recorded, even when the limit below cuts it short.
    sent_.emplace_back(inputs.begin(), inputs.end());
    // The limit is used up by one call. With a limit of 2 and five inputs, two are carried out and
    // 2 is returned; the next call is unlimited again.
    if (send_input_limit_) {
      count = std::min(count, *send_input_limit_);
      send_input_limit_.reset();
    }
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (const auto* key = std::get_if<KeyboardInput>(&inputs[i])) {
      // With the Unicode flag the scan field carries a UTF-16 unit, and `key_event` then ignores
      // the virtual key.
      const bool unicode = (key->flags & keyeventf::unicode) != 0;
      key_event(key->vk, (key->flags & keyeventf::keyup) != 0,
                unicode ? std::optional<char16_t>(static_cast<char16_t>(key->scan)) : std::nullopt,
                Origin{true, key->extra_info});
    } else {
      mouse_input(std::get<MouseInput>(inputs[i]));
    }
  }
  return count;
}

// Returns whether the event may go on to the desktop. The modifiers are read before dispatch and
// so describe the state before this event: pressing Shift is shown to the hook without Shift. An
// event the hook refuses is recorded as swallowed.
bool SimDesktop::pass_hook(const HookEvent& event) {
  ModifierSet modifiers;
  {
    std::lock_guard lock(mutex_);
    modifiers = hook_modifiers_locked();
  }
  if (hook_.dispatch(event, modifiers)) return true;
  std::lock_guard lock(mutex_);
  swallowed_.push_back(event);
  return false;
}

ModifierSet SimDesktop::hook_modifiers_locked() const {
  const ModifierState mods = modifiers_locked();
  return ModifierSet{.ctrl = mods.ctrl,
                     .alt = mods.alt,
                     .shift = mods.shift,
                     .meta = keys_down_.contains(vk::lwin)};
}

ModifierState SimDesktop::modifiers_locked() const {
  const auto down = [&](VirtualKey a, VirtualKey b) {
    return keys_down_.contains(a) || keys_down_.contains(b);
  };
  return ModifierState{.shift = down(vk::lshift, vk::rshift),
                       .ctrl = down(vk::lcontrol, vk::rcontrol),
                       .alt = down(vk::lmenu, vk::rmenu),
                       .caps_lock = caps_lock_};
}

// Turns a key into text, holding a dead key's accent until a key that gives text. With `^`
// waiting, a space gives `^` alone, a letter the layout can combine gives the single accented
// character, and an `x` without such a pair gives `^x`. Control characters drop the accent and
// come through unchanged. A second dead key replaces the first.
std::u16string SimDesktop::compose_locked(VirtualKey key, const ModifierState& mods, bool& dead) {
  dead = false;
  if (layout_->is_dead(key, mods)) {
    dead = true;
    pending_dead_key_ = layout_->text(key, mods).front();
    return {};
  }
  std::u16string text = layout_->text(key, mods);
  // A key without text leaves the accent waiting for the next one.
  if (!pending_dead_key_ || text.empty()) return text;
  const char16_t accent = *pending_dead_key_;
  pending_dead_key_.reset();
  if (text == u" ") return std::u16string(1, accent);
  if (text.size() == 1 && text[0] >= 0x20) {
    if (const std::optional<char16_t> composed = KeyboardLayout::compose(accent, text[0])) {
      return std::u16string(1, *composed);
    }
    return std::u16string(1, accent) + text;
  }
  return text;
}

// Hands a key press to the window's application, at once or after the lag set for that window. The
// process id decides who the application is to the clipboard, so that it competes for it like a
// separate program.
void SimDesktop::deliver_key_locked(Window& window, VirtualKey key, const ModifierState& mods,
                                    const std::u16string& text) {
  std::shared_ptr<SimApp> app = window.app;
  if (!app) return;
  const std::uint32_t process = window.spec.process_id;
  const auto lag = input_lag_.find(window.handle.value);
  if (lag == input_lag_.end() || lag->second <= std::chrono::nanoseconds(0)) {
    ProgramClipboard clipboard(clipboard_, process);
    app->key_down(key, mods, text, clipboard);
    return;
  }
  // The action captures the application, process id, modifiers and text instead of the window,
  // which may be closed by then. The shared pointer keeps the application alive, and the key
  // arrives with the modifiers held when it was pressed.
  after(lag->second, [this, app, process, key, mods, text] {
    std::lock_guard lock(mutex_);
    ProgramClipboard clipboard(clipboard_, process);
    app->key_down(key, mods, text, clipboard);
  });
}

// The common path of all key events. It works out the text, offers the event to the hook, and only
// then updates the key state and delivers a press to the foreground window's application. Releases
// change the key state but are not delivered.
void SimDesktop::key_event(VirtualKey raw_key, bool up, std::optional<char16_t> unicode_unit,
                           Origin origin) {
  // A Unicode unit travels under the packet key, whatever virtual key came with it.
  const VirtualKey key = unicode_unit ? vk::packet : specific_key(raw_key);
  HookEvent event = make_event(up ? HookEventKind::key_release : HookEventKind::key_press, origin);
  event.key = key;
  std::u16string app_text;
  ModifierState mods;
  {
    std::lock_guard lock(mutex_);
    mods = modifiers_locked();
    if (up) {
      // A release types nothing.
    } else if (unicode_unit) {
      const char16_t unit = *unicode_unit;
      app_text = std::u16string(1, unit);
      // A character outside the basic plane comes as two events. For U+1F600 the unit D83D is
      // remembered and its event has no text; DE00 then completes it and its event carries the
      // whole character. The application still receives the two units one by one.
      if (is_high_surrogate(unit)) {
        pending_high_surrogate_ = unit;
      } else if (is_low_surrogate(unit) && pending_high_surrogate_) {
        event.text = utf16_to_utf8(std::u16string{*pending_high_surrogate_, unit});
        pending_high_surrogate_.reset();
      } else {
        event.text = utf16_to_utf8(app_text);
      }
    } else {
      bool dead = false;
      app_text = compose_locked(key, mods, dead);
      event.dead_key = dead;
      if (!app_text.empty()) event.text = utf16_to_utf8(app_text);
    }
  }
  // A swallowed event ends here: held keys, Caps Lock and the window stay as they were.
  if (!pass_hook(event)) return;
  std::lock_guard lock(mutex_);
  if (up) {
    keys_down_.erase(key);
    return;
  }
  // Toggles on the first press only. While the key is held it stays in `keys_down_`, so repeated
  // presses do not flip the state back.
  if (key == vk::capital && !keys_down_.contains(key)) caps_lock_ = !caps_lock_;
  keys_down_.insert(key);
  if (Window* window = top_level_locked(foreground_))
    deliver_key_locked(*window, key, mods, app_text);
}

// One input may combine several flags and is split into separate hook events: the move first, then
// the buttons, then the wheel. The order matters, because a button press acts at wherever the
// cursor is by then.
void SimDesktop::mouse_input(const MouseInput& input) {
  if (input.flags & mouseeventf::move) {
    Point target;
    {
      std::lock_guard lock(mutex_);
      if (input.flags & mouseeventf::absolute) {
        // Absolute coordinates divide the screen into 65536 steps: 32768 in both directions gives
        // 960, 540. The 64-bit product keeps large values from overflowing.
        target = {static_cast<std::int32_t>(std::int64_t(input.dx) * screen_width / 65536),
                  static_cast<std::int32_t>(std::int64_t(input.dy) * screen_height / 65536)};
      } else {
        target = {cursor_.x + input.dx, cursor_.y + input.dy};
      }
    }
    HookEvent event = make_event(HookEventKind::mouse_move, Origin{true, input.extra_info});
    event.x = target.x;
    event.y = target.y;
    mouse_event(event);
  }
  // Within each button the press comes before the release, so an input carrying both flags makes a
  // click.
  static constexpr struct {
    std::uint32_t flag;
    HookEventKind kind;
    MouseButton button;
  } buttons[] = {
      {mouseeventf::leftdown, HookEventKind::button_press, MouseButton::left},
      {mouseeventf::leftup, HookEventKind::button_release, MouseButton::left},
      {mouseeventf::rightdown, HookEventKind::button_press, MouseButton::right},
      {mouseeventf::rightup, HookEventKind::button_release, MouseButton::right},
      {mouseeventf::middledown, HookEventKind::button_press, MouseButton::middle},
      {mouseeventf::middleup, HookEventKind::button_release, MouseButton::middle},
  };
  for (const auto& b : buttons) {
    if (input.flags & b.flag) {
      HookEvent event = make_event(b.kind, Origin{true, input.extra_info});
      event.button = b.button;
      mouse_event(event);
    }
  }
  if (input.flags & (mouseeventf::wheel | mouseeventf::hwheel)) {
    HookEvent event = make_event(HookEventKind::wheel, Origin{true, input.extra_info});
    // The field is unsigned but holds a signed amount: 0xFFFFFF88 becomes -120.
    const auto delta = static_cast<std::int32_t>(input.mouse_data);
    (input.flags & mouseeventf::wheel ? event.wheel_dy : event.wheel_dx) = delta;
    mouse_event(event);
  }
}

// Applies a mouse event the hook let through. Moves set the cursor; a button press activates the
// window under the cursor and, for the left button, clicks into its application. Releases and
// wheel turns have no further effect on the desktop.
void SimDesktop::mouse_event(HookEvent event) {
  if (!pass_hook(event)) return;
  std::lock_guard lock(mutex_);
  if (event.kind == HookEventKind::mouse_move) {
    cursor_ = {static_cast<std::int32_t>(event.x), static_cast<std::int32_t>(event.y)};
  } else if (event.kind == HookEventKind::button_press) {
    for (WindowHandle handle : visible_front_first_locked()) {
      Window& window = windows_.at(handle.value);
      // Uses the stored cursor, since button events are built without a position.
      if (!contains(window.spec.rect, cursor_)) continue;
      // Such a window covers what lies below it: the search ends, nothing is activated and no
      // application gets the click.
      if (window.spec.no_activate) break;
      bring_to_front_locked(handle);
      if (event.button == MouseButton::left && window.app) {
        // Converts from screen to client coordinates. With the cursor at 130, 90, the window at
        // 100, 50 and a client offset of 8, 31, the application sees 22, 9.
        window.app->click({cursor_.x - window.spec.rect.left - window.spec.client_offset.x,
                           cursor_.y - window.spec.rect.top - window.spec.client_offset.y});
      }
      break;
    }
  }
}

SysStatus SimDesktop::set_cursor_pos(Point point) {
  // Moves the cursor directly; unlike `move_mouse`, this makes no hook event.
  std::lock_guard lock(mutex_);
  cursor_ = point;
  return {};
}

std::optional<Point> SimDesktop::cursor_pos() {
  std::lock_guard lock(mutex_);
  return cursor_;
}

std::uint16_t SimDesktop::key_state(VirtualKey key) {
  std::lock_guard lock(mutex_);
  const ModifierState mods = modifiers_locked();
  bool down = keys_down_.contains(key);
  // Generic modifiers are stored as their left key, so a query for one has to be answered from
  // both sides.
  if (key == vk::shift) down = mods.shift;
  if (key == vk::control) down = mods.ctrl;
  if (key == vk::menu) down = mods.alt;
  std::uint16_t state = down ? key_state_down : 0;
  // The toggle is reported independently of the key being held, so both bits can be set together.
  if (key == vk::capital && caps_lock_) state |= key_state_toggled;
  return state;
}

std::optional<KeyScan> SimDesktop::key_for_char(char16_t ch) {
  std::lock_guard lock(mutex_);
  return layout_->key_for_char(ch);
}

// ---- The user ----

void SimDesktop::set_layout(const KeyboardLayout& layout) {
  std::lock_guard lock(mutex_);
  layout_ = &layout;
}

void SimDesktop::key_down(VirtualKey key) {
  std::lock_guard input_lock(input_mutex_);
  bool altgr = false;
  {
    // On a layout with AltGr, the right Alt key is reported as left Control followed by right Alt.
    // `key_up` has to release that Control too, or it would stay held.
    std::lock_guard lock(mutex_);
    altgr = key == vk::rmenu && layout_->has_altgr();
  }
  if (altgr) key_event(vk::lcontrol, false, std::nullopt, {});
  key_event(key, false, std::nullopt, {});
}

void SimDesktop::key_up(VirtualKey key) {
  std::lock_guard input_lock(input_mutex_);
  bool altgr = false;
  {
    std::lock_guard lock(mutex_);
    altgr = key == vk::rmenu && layout_->has_altgr();
  }
  key_event(key, true, std::nullopt, {});
  if (altgr) key_event(vk::lcontrol, true, std::nullopt, {});
}

void SimDesktop::tap(VirtualKey key) {
  // `key_down` and `key_up` lock this mutex again on the same thread, so it must be recursive.
  // Holding it here keeps other input from getting between press and release.
  std::lock_guard input_lock(input_mutex_);
  key_down(key);
  key_up(key);
}

void SimDesktop::chord(std::initializer_list<VirtualKey> modifiers, VirtualKey key) {
  std::lock_guard input_lock(input_mutex_);
  for (VirtualKey m : modifiers) key_down(m);
  tap(key);
  // Modifiers are released in reverse order, so the first one pressed is the last one let go.
  for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m) key_up(*m);
}

// Types text as the user would, through the current layout, pressing and releasing the needed
// modifiers around each character. A UTF-16 unit the layout has no key for is skipped.
void SimDesktop::type(std::string_view utf8) {
  std::lock_guard input_lock(input_mutex_);
  for (char16_t unit : utf8_to_utf16(utf8)) {
    const std::optional<KeyScan> scan = key_for_char(unit);
    if (!scan) continue;
    std::vector<VirtualKey> modifiers;
    // Control with Alt is typed as AltGr, that is with the right Alt key; `key_down` adds the
    // Control where the layout calls for it.
    if (scan->ctrl && scan->alt) {
      modifiers.push_back(vk::rmenu);
    } else {
      if (scan->ctrl) modifiers.push_back(vk::lcontrol);
      if (scan->alt) modifiers.push_back(vk::lmenu);
    }
    if (scan->shift) modifiers.push_back(vk::lshift);
    for (VirtualKey m : modifiers) key_down(m);
    tap(scan->key);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) key_up(*m);
  }
}

void SimDesktop::move_mouse(Point point) {
  std::lock_guard input_lock(input_mutex_);
  HookEvent event = make_event(HookEventKind::mouse_move, {});
  event.x = point.x;
  event.y = point.y;
  mouse_event(event);
}

void SimDesktop::click(MouseButton button, Point point) {
  std::lock_guard input_lock(input_mutex_);
  // The button events take their place from the cursor, so the move has to come first. If the hook
  // swallows the move, the click lands where the cursor was before.
  move_mouse(point);
  for (HookEventKind kind : {HookEventKind::button_press, HookEventKind::button_release}) {
    HookEvent event = make_event(kind, {});
    event.button = button;
    mouse_event(event);
  }
}

// ---- Windows ----

SimDesktop::Window* SimDesktop::find_locked(WindowHandle handle) {
  // The pointer leads into `windows_`, so use it only while `mutex_` is held and the window has
  // not been erased.
  const auto found = windows_.find(handle.value);
  return found == windows_.end() ? nullptr : &found->second;
}

// Goes from a child to its parent, or returns a top-level window itself. Applications, paste keys
// and input lag are looked up through this, so callers may pass either handle.
SimDesktop::Window* SimDesktop::top_level_locked(WindowHandle handle) {
  Window* window = find_locked(handle);
  if (window && window->parent) window = find_locked(window->parent);
  return window;
}

SimApp* SimDesktop::app_locked(WindowHandle handle) {
  Window* window = top_level_locked(handle);
  return window ? window->app.get() : nullptr;
}

TextField* SimDesktop::edit_locked(WindowHandle handle) {
  Window* window = find_locked(handle);
  // A frame whose focus is in a child does not answer edit messages itself. In a window from
  // `open_editor`, the `Edit` child gives the field and the `Notepad` frame gives null.
  if (!window || (!window->parent && window->focus_child)) return nullptr;
  SimApp* app = app_locked(handle);
  return app ? app->edit_control() : nullptr;
}

// Moves the window to the head of the stacking order and makes it the foreground window in one
// step. Erasing first keeps the handle from appearing twice.
void SimDesktop::bring_to_front_locked(WindowHandle handle) {
  std::erase(z_order_, handle);
  z_order_.insert(z_order_.begin(), handle);
  foreground_ = handle;
}

// Passes the foreground to the frontmost visible window that accepts activation, or to none if
// there is no such window.
void SimDesktop::focus_next_locked() {
  const std::vector<WindowHandle> visible = visible_front_first_locked();
  foreground_ = {};
  for (WindowHandle handle : visible) {
    if (!windows_.at(handle.value).spec.no_activate) {
      foreground_ = handle;
      break;
    }
  }
}

std::vector<WindowHandle> SimDesktop::visible_front_first_locked() const {
  std::vector<WindowHandle> front;
  // Two passes put the topmost windows before the rest while keeping the stacking order within
  // each group. `at` throws for an unknown handle, so a window must leave `z_order_` whenever it
  // leaves `windows_`.
  for (bool topmost : {true, false}) {
    for (WindowHandle handle : z_order_) {
      const Window& window = windows_.at(handle.value);
      if (window.spec.visible && window.spec.topmost == topmost) front.push_back(handle);
    }
  }
  return front;
}

WindowHandle SimDesktop::open_window(WindowSpec spec, std::shared_ptr<SimApp> app, bool activate) {
  std::lock_guard lock(mutex_);
  const WindowHandle handle{next_handle_};
  next_handle_ += 0x10;
  // A process id of 0 asks for a new one; windows meant to share a process pass the same nonzero
  // id. The window gets a thread id of its own either way.
  if (spec.process_id == 0) spec.process_id = next_process_++;
  // Read before the spec is moved into the map.
  const bool visible = spec.visible;
  windows_[handle.value] = Window{handle, {}, std::move(spec), next_thread_++, std::move(app), {}};
  // New windows start at the back and come forward only if they are both visible and to be
  // activated.
  z_order_.push_back(handle);
  if (activate && visible) bring_to_front_locked(handle);
  return handle;
}

void SimDesktop::show_window(WindowHandle window, bool activate) {
  std::lock_guard lock(mutex_);
  Window* w = find_locked(window);
  if (!w) return;
  w->spec.visible = true;
  if (activate) bring_to_front_locked(window);
}

void SimDesktop::hide_window(WindowHandle window) {
  std::lock_guard lock(mutex_);
  Window* w = find_locked(window);
  if (!w) return;
  w->spec.visible = false;
  // The foreground moves on only if this window had it. The handle stays in `z_order_`, so showing
  // the window without activating it brings it back at its old level.
  if (foreground_ == window) focus_next_locked();
}

bool SimDesktop::is_visible(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const Window* w = find_locked(window);
  return w && w->spec.visible;
}

void SimDesktop::set_topmost(WindowHandle window, bool topmost) {
  std::lock_guard lock(mutex_);
  if (Window* w = find_locked(window)) w->spec.topmost = topmost;
}

void SimDesktop::place_window(WindowHandle window, Rect rect) {
  std::lock_guard lock(mutex_);
  if (Window* w = find_locked(window)) w->spec.rect = rect;
}

void SimDesktop::bring_to_front_after(WindowHandle window, std::chrono::nanoseconds delay) {
  after(delay, [this, window] {
    std::lock_guard lock(mutex_);
    // The window is looked up again when the delay ends, because it may have been closed or hidden
    // meanwhile.
    if (const Window* w = find_locked(window); w && w->spec.visible) bring_to_front_locked(window);
  });
}

void SimDesktop::set_input_lag(WindowHandle window, std::chrono::nanoseconds lag) {
  std::lock_guard lock(mutex_);
  // Stored under the top-level handle, which is the one `deliver_key_locked` looks up.
  if (const Window* top = top_level_locked(window)) input_lag_[top->handle.value] = lag;
}

// Adds a child that takes over the parent's focus. It copies the parent's spec, with its own class
// and no title, and shares the parent's thread. It has no application and is not put in the
// stacking order: keys and messages reach the application through the parent. An unknown parent
// gives an empty handle.
WindowHandle SimDesktop::add_child(WindowHandle parent, std::u16string class_name) {
  std::lock_guard lock(mutex_);
  Window* owner = find_locked(parent);
  if (!owner) return {};
  const WindowHandle handle{next_handle_};
  next_handle_ += 0x10;
  WindowSpec spec = owner->spec;
  spec.class_name = std::move(class_name);
  spec.title.clear();
  const std::uint32_t thread_id = owner->thread_id;
  owner->focus_child = handle;
  windows_[handle.value] = Window{handle, parent, std::move(spec), thread_id, nullptr, {}};
  return handle;
}

EditorWindow SimDesktop::open_editor(std::u16string title, PasteKeys paste_keys) {
  auto app = std::make_shared<EditorApp>();
  const WindowHandle frame = open_window(
      {.class_name = u"Notepad", .title = std::move(title), .paste_keys = paste_keys}, app);
  // The test gets the child to send edit messages to, while the frame is the window that becomes
  // active and receives the keys.
  return {frame, add_child(frame, u"Edit"), app};
}

FormWindow SimDesktop::open_form(std::u16string title, std::size_t fields, PasteKeys paste_keys) {
  auto app = std::make_shared<FormApp>(fields);
  return {open_window({.class_name = u"Chrome_WidgetWin_1",
                       .title = std::move(title),
                       .paste_keys = paste_keys},
                      app),
          app};
}

FormWindow SimDesktop::open_java_window(std::u16string title) {
  auto app = std::make_shared<FormApp>(1);
  return {open_window({.class_name = u"SunAwtFrame", .title = std::move(title)}, app), app};
}

void SimDesktop::close_window(WindowHandle window) {
  std::lock_guard lock(mutex_);
  // Children go together with their parent.
  std::erase_if(windows_, [&](const auto& entry) {
    return entry.second.handle == window || entry.second.parent == window;
  });
  // Must come before the foreground is passed on, since that walks `z_order_` and looks up each
  // handle in `windows_`.
  std::erase(z_order_, window);
  if (foreground_ == window) focus_next_locked();
}

void SimDesktop::clear_foreground() {
  std::lock_guard lock(mutex_);
  foreground_ = {};
}

std::string SimDesktop::text_of(WindowHandle window) {
  std::lock_guard lock(mutex_);
  SimApp* app = app_locked(window);
  return app ? utf16_to_utf8(app->focused_field().text()) : std::string();
}

EditSelection SimDesktop::selection_of(WindowHandle window) {
  std::lock_guard lock(mutex_);
  SimApp* app = app_locked(window);
  if (!app) return {};
  const TextField& field = app->focused_field();
  return {static_cast<std::uint32_t>(field.selection_start()),
          static_cast<std::uint32_t>(field.selection_end())};
}

WindowHandle SimDesktop::foreground_window() {
  std::lock_guard lock(mutex_);
  return foreground_;
}

std::optional<WindowThread> SimDesktop::window_thread(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const Window* w = find_locked(window);
  if (!w) return std::nullopt;
  return WindowThread{w->thread_id, w->spec.process_id};
}

// Describes the frontmost visible window of the thread. Focus is its focus child, or the window
// itself when it has none. The caret fields are filled only if the application shows a caret, so a
// form leaves them at their defaults.
std::optional<GuiThreadInfo> SimDesktop::gui_thread_info(std::uint32_t thread_id) {
  std::lock_guard lock(mutex_);
  if (fail_gui_thread_info_) return std::nullopt;
  const Window* top = nullptr;
  for (WindowHandle handle : visible_front_first_locked()) {
    const Window& w = windows_.at(handle.value);
    if (w.thread_id == thread_id) {
      top = &w;
      break;
    }
  }
  if (!top) return std::nullopt;
  GuiThreadInfo info;
  info.active = top->handle;
  info.focus = top->focus_child ? top->focus_child : top->handle;
  if (const std::optional<Rect> caret = top->app ? top->app->caret_rect() : std::nullopt) {
    info.caret_window = info.focus;
    info.caret_rect = *caret;
  }
  return info;
}

std::u16string SimDesktop::class_name(WindowHandle window, std::size_t max_units) {
  std::lock_guard lock(mutex_);
  const Window* w = find_locked(window);
  return w ? buffer_units(w->spec.class_name, max_units) : std::u16string();
}

std::u16string SimDesktop::window_text(WindowHandle window, std::size_t max_units) {
  std::lock_guard lock(mutex_);
  const Window* w = find_locked(window);
  return w ? buffer_units(w->spec.title, max_units) : std::u16string();
}

std::optional<Rect> SimDesktop::window_rect(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const Window* w = find_locked(window);
  if (!w) return std::nullopt;
  Rect rect = w->spec.rect;
  if (w->parent) {
    // Only the left and top edges move in, so a child covers the client area up to the parent's
    // right and bottom edges.
    rect.left += w->spec.client_offset.x;
    rect.top += w->spec.client_offset.y;
  }
  return rect;
}

std::optional<Point> SimDesktop::client_to_screen(WindowHandle window, Point client) {
  std::lock_guard lock(mutex_);
  if (fail_client_to_screen_) return std::nullopt;
  const Window* w = find_locked(window);
  if (!w) return std::nullopt;
  // The reverse of the conversion done for clicks: client point 22, 9 in a window at 100, 50 with
  // offset 8, 31 is 130, 90 on the screen.
  return Point{w->spec.rect.left + w->spec.client_offset.x + client.x,
               w->spec.rect.top + w->spec.client_offset.y + client.y};
}

bool SimDesktop::set_foreground_window(WindowHandle window) {
  std::lock_guard lock(mutex_);
  if (refuse_set_foreground_) return false;
  // A child's handle activates its top-level window; a hidden or unknown window is refused.
  const Window* top = top_level_locked(window);
  if (!top || !top->spec.visible) return false;
  bring_to_front_locked(top->handle);
  return true;
}

bool SimDesktop::set_window_pos(WindowHandle window, WindowHandle insert_after, Rect placement,
                                std::uint32_t swp_flags) {
  std::lock_guard lock(mutex_);
  // Recorded before the lookup, so calls for unknown windows show up in the list too.
  // `insert_after` is recorded but does not change the stacking order.
  window_pos_calls_.push_back({window, insert_after, placement, swp_flags});
  Window* w = find_locked(window);
  if (!w) return false;
  Rect& rect = w->spec.rect;
  if (!(swp_flags & swp::nomove)) {
    // Moving keeps the size: a window at 10, 10 to 110, 60 placed at 200, 300 ends at 300, 350.
    // Resizing comes second because it measures from the new top left corner.
    rect = {placement.left, placement.top, placement.left + (rect.right - rect.left),
            placement.top + (rect.bottom - rect.top)};
  }
  if (!(swp_flags & swp::nosize)) {
    rect.right = rect.left + (placement.right - placement.left);
    rect.bottom = rect.top + (placement.bottom - placement.top);
  }
  return true;
}

std::optional<Rect> SimDesktop::work_area(Point) {
  return Rect{0, 0, screen_width, screen_height - taskbar_height};
}

PasteKeys SimDesktop::paste_keys(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const Window* top = top_level_locked(window);
  // An unknown window is treated as taking Ctrl+V.
  return top ? top->spec.paste_keys : PasteKeys::ctrl_v;
}

EditSelection SimDesktop::em_getsel(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const TextField* field = edit_locked(window);
  if (!field) return {};
  return {static_cast<std::uint32_t>(field->selection_start()),
          static_cast<std::uint32_t>(field->selection_end())};
}

void SimDesktop::em_setsel(WindowHandle window, std::int32_t start, std::int32_t end) {
  std::lock_guard lock(mutex_);
  TextField* field = edit_locked(window);
  if (!field) return;
  // A negative start drops the selection and leaves the caret where it is. A negative end stands
  // for the end of the text, so 0 and -1 select everything.
  if (start < 0) {
    field->select(field->caret(), field->caret());
    return;
  }
  field->select(static_cast<std::size_t>(start),
                end < 0 ? field->text().size() : static_cast<std::size_t>(end));
}

std::size_t SimDesktop::wm_gettextlength(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const TextField* field = edit_locked(window);
  return field ? field->text().size() : 0;
}

std::u16string SimDesktop::wm_gettext(WindowHandle window, std::size_t max_units) {
  std::lock_guard lock(mutex_);
  const TextField* field = edit_locked(window);
  return field ? buffer_units(field->text(), max_units) : std::u16string();
}

void SimDesktop::wm_copy(WindowHandle window) {
  std::lock_guard lock(mutex_);
  const TextField* field = edit_locked(window);
  if (!field) return;
  // `edit_locked` gives a field only when the top-level window exists, so the lookup cannot return
  // null here. The copy is made as the window's process and therefore competes with a program
  // thread that has the clipboard open.
  ProgramClipboard clipboard(clipboard_, top_level_locked(window)->spec.process_id);
  field->copy(clipboard);
}

void SimDesktop::wm_cut(WindowHandle window) {
  std::lock_guard lock(mutex_);
  TextField* field = edit_locked(window);
  if (!field) return;
  ProgramClipboard clipboard(clipboard_, top_level_locked(window)->spec.process_id);
  field->cut(clipboard);
}

// ---- Injected failures and records ----

void SimDesktop::limit_next_send_input(std::uint32_t count) {
  std::lock_guard lock(mutex_);
  // Applies to the next `send_input` only; 0 makes that call carry out nothing and return 0.
  send_input_limit_ = count;
}

void SimDesktop::fail_gui_thread_info(bool fail) {
  std::lock_guard lock(mutex_);
  fail_gui_thread_info_ = fail;
}

void SimDesktop::fail_client_to_screen(bool fail) {
  std::lock_guard lock(mutex_);
  fail_client_to_screen_ = fail;
}

void SimDesktop::refuse_set_foreground(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_set_foreground_ = refuse;
}

std::vector<std::vector<Input>> SimDesktop::sent_inputs() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

std::vector<WindowPosCall> SimDesktop::window_pos_calls() const {
  std::lock_guard lock(mutex_);
  return window_pos_calls_;
}

int SimDesktop::swallowed_events() const {
  std::lock_guard lock(mutex_);
  // Counts the events the hook refused, whether they came from the user or from `send_input`.
  return static_cast<int>(swallowed_.size());
}

std::vector<HookEvent> SimDesktop::swallowed() const {
  std::lock_guard lock(mutex_);
  return swallowed_;
}

}  // namespace quillet::platform::sim
