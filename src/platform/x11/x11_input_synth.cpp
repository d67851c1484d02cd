#include "platform/x11/x11_input_synth.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "platform/utf16.h"
#include "platform/x11/held_keys.h"
#include "platform/x11/injected_input.h"
#include "platform/x11/keymap.h"
#include "platform/x11/spare_keys.h"
#include "platform/x11/x11_connection.h"

namespace quillet::platform::x11 {
namespace {

constexpr int wheel_delta = 120;
// How long a client may take to answer a ping before it counts as not answering.
constexpr auto ping_limit = std::chrono::seconds(2);
constexpr char32_t replacement_character = 0xFFFD;
// Longer than the hook keeps a press of ours back.
constexpr auto kept_presses_limit = std::chrono::milliseconds(2500);

// The symbol a typed character is sent as: line breaks as Return, like a typed Enter.
KeySymbol symbol_for_character(char32_t ch) {
  if (ch == U'\n' || ch == U'\r') return XKB_KEY_Return;
  return xkb_utf32_to_keysym(ch);
}

// The two keys a generic modifier stands for in a key state query.
std::vector<VirtualKey> keys_of(VirtualKey key) {
  switch (key) {
    case vk::shift:
      return {vk::lshift, vk::rshift};
    case vk::control:
      return {vk::lcontrol, vk::rcontrol};
    case vk::menu:
      return {vk::lmenu, vk::rmenu};
    default:
      return {key};
  }
}

// Whether the key, or for Shift, Ctrl and Alt either of its two, is among
// those down.
bool held(const std::vector<VirtualKey>& down, VirtualKey key) {
  const std::vector<VirtualKey> wanted = keys_of(key);
  return std::find_first_of(down.begin(), down.end(), wanted.begin(), wanted.end()) != down.end();
}

}  // namespace

struct X11InputSynth::State {
  std::mutex mutex;
  std::unique_ptr<X11Connection> connection;
  int xkb_event_base = 0;
  std::unique_ptr<Keymap> keymap;
  bool keymap_stale = false;
  // The server called the keyboard new: the keymap may have changed.
  bool keymap_unsure = false;
  SpareKeys spare_keys;
  // Keys pressed by key-down records, released by the matching key-up.
  std::map<VirtualKey, KeyCode32> pressed_keys;
  std::map<char16_t, KeyCode32> pressed_units;
  std::optional<char16_t> pending_high_surrogate;
  long ping_stamp = 0;
  // Where each event sent is noted for the input hook, with the extra
  // information of the record being sent.
  std::shared_ptr<InjectedInput> injected;
  std::uintptr_t extra_info = 0;

  Display* display() const { return connection->display(); }

  // The keys down on the server's keyboard as the layout names them, and
  // the keyboard's state, read together.
  std::vector<VirtualKey> keys_down(XkbStateRec& state) {
    char keys[32] = {};
    XQueryKeymap(display(), keys);
    state = keyboard_state();
    const ModifierState group = group_state(state.group);
    std::vector<VirtualKey> down;
    for (KeyCode32 code = 8; code < 256; ++code) {
      if (!(keys[code / 8] & (1 << (code % 8)))) continue;
      if (const std::optional<VirtualKey> key = keymap->virtual_key(code, group)) {
        down.push_back(*key);
      }
    }
    return down;
  }

  // The keyboard's modifiers and group now (after the input sent so far).
  XkbStateRec keyboard_state() {
    XkbStateRec state{};
    XkbGetState(display(), XkbUseCoreKbd, &state);
    return state;
  }

  // The state that the keys typed next meet: the server's, with the modifiers
  // of our own keys sent lately as those keys leave them (while the hook
  // holds a grabbed key of ours the server queues the rest, and its state
  // shows a Shift down that we have released already).
  XkbStateRec typing_state() {
    XkbStateRec state = keyboard_state();
    if (!keymap) return state;
    const std::map<std::uint32_t, bool> sent = injected->keys_sent_lately();
    for (int bit = 0; bit < 8; ++bit) {
      const std::optional<KeyCode32> key = keymap->modifier_key(bit);
      const auto found = key ? sent.find(*key) : sent.end();
      if (found == sent.end()) continue;
      const ModifierState mask = 1u << bit;
      state.mods = found->second ? (state.mods | mask) : (state.mods & ~mask);
    }
    return state;
  }

  // The modifiers that our own keys hold down: pressed by key-down records
  // and not released, or sent down lately.
  ModifierState our_modifiers() {
    if (!keymap) return 0;
    const std::map<std::uint32_t, bool> sent = injected->keys_sent_lately();
    ModifierState ours = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const std::optional<KeyCode32> key = keymap->modifier_key(bit);
      const auto found = key ? sent.find(*key) : sent.end();
      if (found != sent.end() && found->second) ours |= 1u << bit;
    }
    for (const auto& [key, code] : pressed_keys) {
      switch (key) {
        case vk::shift:
        case vk::lshift:
        case vk::rshift:
          ours |= shift_mask;
          break;
        case vk::control:
        case vk::lcontrol:
        case vk::rcontrol:
          ours |= control_mask;
          break;
        case vk::menu:
        case vk::lmenu:
        case vk::rmenu:
          ours |= keymap->alt_mask() | keymap->altgr_mask();
          break;
        case vk::lwin:
        case vk::rwin:
          ours |= mod4_mask;
          break;
        default:
          break;
      }
    }
    return ours;
  }

  // The modifier bits a press in `state` is sent to meet, besides those its
  // level needs: the latched and locked ones and our own. A modifier that
  // only the user holds is not among them (the hook keeps back a press of
  // ours that meets one).
  ModifierState meant_modifiers(const XkbStateRec& state) {
    return (state.mods & ~state.base_mods) | our_modifiers();
  }

  // Reads the keymap again after a change of layout that this object did not make.
  bool refresh_keymap() {
    while (XPending(display()) > 0) {
      XEvent event;
      XNextEvent(display(), &event);
      if (event.type != xkb_event_base) continue;
      const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
      if (xkb.any.xkb_type == XkbNewKeyboardNotify) keymap_unsure = true;
      if (xkb.any.xkb_type == XkbMapNotify) {
        const int first = xkb.map.first_key_sym;
        const bool ours = xkb.map.num_key_syms == 1 && spare_keys.contains(first);
        if (!ours) keymap_stale = true;
      }
    }
    if (keymap_unsure && keymap && !keymap_stale) keymap_stale = !keymap->matches_server(display());
    keymap_unsure = false;
    if (keymap && !keymap_stale) return true;
    std::unique_ptr<Keymap> loaded = Keymap::load(display());
    if (!loaded) return false;
    keymap = std::move(loaded);
    keymap_stale = false;
    spare_keys.reset(display(), keymap->keys_without_symbols());
    return true;
  }

  // `needs`: the modifier bits the press is made with; `mods`: all those it
  // is sent to meet.
  void fake_key(KeyCode32 key, bool press, ModifierState needs = 0, ModifierState mods = 0) {
    injected->note(InjectedInput::Kind::key, key, press, extra_info,
                   press && keymap && always_comes(*keymap, key), needs, mods);
    XTestFakeKeyEvent(display(), static_cast<unsigned>(key), press ? True : False, CurrentTime);
  }

  // The key of a virtual key in the current layout and the modifiers it needs.
  std::optional<KeyStroke> stroke_for(VirtualKey key, std::uint32_t current_group) {
    const std::optional<VirtualKeySymbols> symbols = symbols_for_virtual_key(key);
    if (!symbols) return std::nullopt;
    std::optional<KeyStroke> stroke = keymap->find(symbols->symbol, current_group);
    if (!stroke && symbols->alternative) stroke = keymap->find(symbols->alternative, current_group);
    return stroke;
  }

  // Presses the key with the modifiers its level needs that are not down in
  // `state` held around the press.
  void press(const KeyStroke& stroke, const XkbStateRec& state) {
    std::vector<KeyCode32> held;
    ModifierState down = state.mods & stroke.modifiers;
    for (int bit = 0; bit < 8; ++bit) {
      const ModifierState mask = 1u << bit;
      if (!(stroke.modifiers & mask) || (state.mods & mask)) continue;
      if (const std::optional<KeyCode32> modifier = keymap->modifier_key(bit)) {
        fake_key(*modifier, true);
        held.push_back(*modifier);
        down |= mask;
      }
    }
    fake_key(stroke.keycode, true, down, down | meant_modifiers(state));
    for (auto it = held.rbegin(); it != held.rend(); ++it) fake_key(*it, false);
  }

  void key_down(VirtualKey key) {
    if (key == vk::capital) injected->wait_for_kept_lock();
    const XkbStateRec state = typing_state();
    const std::optional<KeyStroke> stroke = stroke_for(key, state.group);
    if (!stroke) return;
    press(*stroke, state);
    pressed_keys[key] = stroke->keycode;
  }

  // The layout's own key for a character's symbol, when a press of it gives
  // exactly that symbol with the modifiers down now: none but those its level
  // needs, and Caps Lock only where it leaves the symbol as it is. Typing on
  // it changes no key's mapping, which clients read late on a busy machine.
  std::optional<KeyStroke> own_key(KeySymbol symbol, const XkbStateRec& state) {
    const std::optional<KeyStroke> stroke = keymap->find(symbol, state.group);
    if (!stroke) return std::nullopt;
    const ModifierState locks = lock_mask | keymap->num_lock_mask();
    if (state.mods & ~stroke->modifiers & ~locks) return std::nullopt;
    const ModifierState pressed = state.mods | stroke->modifiers | group_state(state.group);
    if (keymap->symbol(stroke->keycode, pressed) != symbol) return std::nullopt;
    return stroke;
  }

  void key_up(VirtualKey key) {
    std::optional<KeyCode32> code;
    if (const auto found = pressed_keys.find(key); found != pressed_keys.end()) {
      code = found->second;
      pressed_keys.erase(found);
    } else if (const std::optional<KeyStroke> stroke = stroke_for(key, keyboard_state().group)) {
      code = stroke->keycode;
    }
    if (code) fake_key(*code, false);
  }

  // One UTF-16 unit of KEYEVENTF_UNICODE input, on the layout's own key for
  // the character or else on a spare key; a surrogate pair is typed as one
  // character when its second unit goes down. False when no key can type it.
  bool unicode_unit(char16_t unit, bool up) {
    if (up) {
      if (const auto found = pressed_units.find(unit); found != pressed_units.end()) {
        fake_key(found->second, false);
        pressed_units.erase(found);
      }
      return true;
    }
    if (is_high_surrogate(unit)) {
      pending_high_surrogate = unit;
      return true;
    }
    char32_t ch = unit;
    if (is_low_surrogate(unit)) {
      ch = pending_high_surrogate
               ? 0x10000 + ((char32_t(*pending_high_surrogate) - 0xD800) << 10) + (unit - 0xDC00)
               : replacement_character;
    }
    pending_high_surrogate.reset();
    const KeySymbol symbol = symbol_for_character(ch);
    if (symbol == XKB_KEY_NoSymbol) return false;
    const XkbStateRec state = typing_state();
    if (const std::optional<KeyStroke> own = own_key(symbol, state)) {
      let_up_before_press(display(), *keymap, own->keycode);
      press(*own, state);
      pressed_units[unit] = own->keycode;
      return true;
    }
    // A press of ours that the hook keeps back, on the key that would get
    // this character, would come with it when sent again.
    if (!spare_keys.lends(symbol)) injected->wait_for_kept_presses(kept_presses_limit);
    const std::optional<KeyCode32> key =
        spare_keys.key_for(display(), symbol, [this] { return ping_focused_client(); });
    if (!key) return false;
    let_up_before_press(display(), *keymap, *key);
    fake_key(*key, true, 0, meant_modifiers(state));
    pressed_units[unit] = *key;
    return true;
  }

  // The window on the way from the focus to the root that takes _NET_WM_PING.
  std::optional<Window> pingable_focus() {
    Window window = None;
    int revert = 0;
    XGetInputFocus(display(), &window, &revert);
    const Atom ping = connection->atom("_NET_WM_PING");
    while (window != None && window != PointerRoot && window != connection->root()) {
      Atom* protocols = nullptr;
      int count = 0;
      if (XGetWMProtocols(display(), window, &protocols, &count)) {
        const bool takes_ping = std::find(protocols, protocols + count, ping) != protocols + count;
        XFree(protocols);
        if (takes_ping) return window;
      }
      Window root = None;
      Window parent = None;
      Window* children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(display(), window, &root, &parent, &children, &n)) return std::nullopt;
      if (children) XFree(children);
      window = parent;
    }
    return std::nullopt;
  }

  // Pings the window with the focus and waits for its answer, which it gives
  // once it has handled every event sent to it before; false when it takes no
  // pings or does not answer in time.
  bool ping_focused_client() {
    Display* d = display();
    ErrorTrap trap(d);
    const std::optional<Window> window = pingable_focus();
    if (!window) return false;
    const Window root = connection->root();
    const Atom protocols = connection->atom("WM_PROTOCOLS");
    const Atom ping = connection->atom("_NET_WM_PING");
    const long stamp = ++ping_stamp;
    XSelectInput(d, root, SubstructureNotifyMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = *window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = static_cast<long>(*window);
    XSendEvent(d, *window, False, NoEventMask, &event);
    XFlush(d);
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + ping_limit;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
      while (!answered && XCheckTypedWindowEvent(d, root, ClientMessage, &event)) {
        answered = event.xclient.message_type == protocols &&
                   static_cast<Atom>(event.xclient.data.l[0]) == ping &&
                   event.xclient.data.l[1] == stamp;
      }
      if (answered) break;
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      poll(&fd, 1, 10);
      XEventsQueued(d, QueuedAfterReading);
    }
    XSelectInput(d, root, NoEventMask);
    return !trap.failed() && answered;
  }

  void fake_button(unsigned button, bool press) {
    injected->note(InjectedInput::Kind::button, button, press, extra_info);
    XTestFakeButtonEvent(display(), button, press ? True : False, CurrentTime);
  }

  void mouse(const MouseInput& input) {
    Display* d = display();
    if (input.flags & mouseeventf::move) {
      if (input.flags & mouseeventf::absolute) {
        const int screen = DefaultScreen(d);
        const auto scale = [](std::int32_t value, int size) {
          return static_cast<int>(std::int64_t(value) * size / 65536);
        };
        XTestFakeMotionEvent(d, -1, scale(input.dx, DisplayWidth(d, screen)),
                             scale(input.dy, DisplayHeight(d, screen)), CurrentTime);
      } else {
        XTestFakeRelativeMotionEvent(d, input.dx, input.dy, CurrentTime);
      }
    }
    static constexpr struct {
      std::uint32_t flag;
      unsigned button;
      bool press;
    } buttons[] = {
        {mouseeventf::leftdown, 1, true},   {mouseeventf::leftup, 1, false},
        {mouseeventf::rightdown, 3, true},  {mouseeventf::rightup, 3, false},
        {mouseeventf::middledown, 2, true}, {mouseeventf::middleup, 2, false},
    };
    for (const auto& b : buttons) {
      if (input.flags & b.flag) fake_button(b.button, b.press);
    }
    const auto wheel = [&](unsigned forward, unsigned backward) {
      const auto delta = static_cast<std::int32_t>(input.mouse_data);
      const unsigned button = delta > 0 ? forward : backward;
      const int steps = std::max(1, std::abs(delta) / wheel_delta);
      if (delta == 0) return;
      for (int i = 0; i < steps; ++i) {
        fake_button(button, true);
        fake_button(button, false);
      }
    };
    if (input.flags & mouseeventf::wheel) wheel(4, 5);
    if (input.flags & mouseeventf::hwheel) wheel(7, 6);
  }
};

X11InputSynth::X11InputSynth(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11InputSynth::~X11InputSynth() {
  std::lock_guard lock(state_->mutex);
  state_->spare_keys.give_back(state_->display());
  XSync(state_->display(), False);
}

SysResult<std::unique_ptr<X11InputSynth>> X11InputSynth::open(
    const std::string& display_name, std::shared_ptr<InjectedInput> injected) {
  SysResult<std::unique_ptr<X11Connection>> connection = X11Connection::open(display_name);
  if (!connection) return connection.error();
  auto state = std::make_unique<State>();
  state->injected = injected ? std::move(injected) : std::make_shared<InjectedInput>();
  state->connection = std::move(connection).value();
  Display* display = state->display();
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    return SystemError{error_not_found, "The X server has no XTEST extension"};
  }
  int opcode = 0;
  major = XkbMajorVersion;
  minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &opcode, &state->xkb_event_base, &error_base, &major, &minor)) {
    return SystemError{error_not_found, "The X server has no XKEYBOARD extension"};
  }
  XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                  XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
  if (!state->refresh_keymap()) {
    return SystemError{error_not_found, "Cannot read the keyboard layout"};
  }
  return std::unique_ptr<X11InputSynth>(new X11InputSynth(std::move(state)));
}

std::uint32_t X11InputSynth::send_input(std::span<const Input> inputs) {
  std::lock_guard lock(state_->mutex);
  State& s = *state_;
  if (!s.refresh_keymap()) return 0;
  std::uint32_t sent = 0;
  for (const Input& input : inputs) {
    if (const auto* key = std::get_if<KeyboardInput>(&input)) {
      s.extra_info = key->extra_info;
      const bool up = (key->flags & keyeventf::keyup) != 0;
      if (key->flags & keyeventf::unicode) {
        if (!s.unicode_unit(static_cast<char16_t>(key->scan), up)) break;
      } else if (up) {
        s.key_up(key->vk);
      } else {
        s.key_down(key->vk);
      }
    } else {
      s.extra_info = std::get<MouseInput>(input).extra_info;
      s.mouse(std::get<MouseInput>(input));
    }
    ++sent;
  }
  XSync(s.display(), False);
  return sent;
}

SysStatus X11InputSynth::set_cursor_pos(Point point) {
  std::lock_guard lock(state_->mutex);
  Display* d = state_->display();
  ErrorTrap trap(d);
  XWarpPointer(d, None, state_->connection->root(), 0, 0, 0, 0, point.x, point.y);
  if (trap.failed()) return SystemError{error_access_denied, "The pointer could not be moved"};
  return {};
}

std::optional<Point> X11InputSynth::cursor_pos() {
  std::lock_guard lock(state_->mutex);
  Window root = 0;
  Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int x = 0;
  int y = 0;
  unsigned mask = 0;
  if (!XQueryPointer(state_->display(), state_->connection->root(), &root, &child, &root_x, &root_y,
                     &x, &y, &mask)) {
    return std::nullopt;
  }
  return Point{root_x, root_y};
}

std::uint16_t X11InputSynth::key_state(VirtualKey key) {
  std::lock_guard lock(state_->mutex);
  State& s = *state_;
  Display* d = s.display();
  std::uint16_t out = 0;
  if (key == vk::lbutton || key == vk::rbutton || key == vk::mbutton) {
    Window root = 0;
    Window child = 0;
    int ignored = 0;
    unsigned mask = 0;
    XQueryPointer(d, s.connection->root(), &root, &child, &ignored, &ignored, &ignored, &ignored,
                  &mask);
    const unsigned button = key == vk::lbutton   ? Button1Mask
                            : key == vk::rbutton ? Button3Mask
                                                 : Button2Mask;
    return (mask & button) ? key_state_down : 0;
  }
  if (!s.refresh_keymap()) return 0;
  XkbStateRec state{};
  if (held(s.keys_down(state), key)) out |= key_state_down;
  if (key == vk::capital && (state.locked_mods & LockMask)) out |= key_state_toggled;
  return out;
}

bool X11InputSynth::any_key_down(std::span<const VirtualKey> keys) {
  const bool buttons = std::any_of(keys.begin(), keys.end(), [](VirtualKey key) {
    return key == vk::lbutton || key == vk::rbutton || key == vk::mbutton;
  });
  if (buttons) return InputSynth::any_key_down(keys);
  std::lock_guard lock(state_->mutex);
  if (!state_->refresh_keymap()) return false;
  XkbStateRec state{};
  const std::vector<VirtualKey> down = state_->keys_down(state);
  return std::any_of(keys.begin(), keys.end(), [&](VirtualKey key) { return held(down, key); });
}

std::optional<KeyScan> X11InputSynth::key_for_char(char16_t ch) {
  if (is_high_surrogate(ch) || is_low_surrogate(ch)) return std::nullopt;
  std::lock_guard lock(state_->mutex);
  if (!state_->refresh_keymap()) return std::nullopt;
  return state_->keymap->key_for_char(ch, state_->keyboard_state().group);
}

}  // namespace quillet::platform::x11
