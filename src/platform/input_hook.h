// The global low-level input hook: one callback per keyboard and mouse event, on
// the thread that installed the hooks, answering whether the event goes on to the
// applications or is swallowed. Synthesized input comes through it like the user's,
// marked as injected and carrying the extra information it was sent with.
//
// Not every backend can swallow every event (X11 swallows only what it grabbed),
// so the program declares the events it may swallow (`SwallowSet`) and keeps the
// declaration current as its state changes; a backend may pass on an event that
// the callback swallows outside the declared set.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/system_error.h"

namespace quillet::platform {

enum class HookEventKind {
  key_press,
  key_release,
  button_press,
  button_release,
  mouse_move,
  wheel
};

enum class MouseButton { left, right, middle, other };

struct HookEvent {
  HookEventKind kind = HookEventKind::key_press;
  // Key events: the key's virtual-key code.
  VirtualKey key = 0;
  // Key presses: what the key types in the foreground window's layout with the
  // current keyboard state (absent or empty when it types nothing).
  std::optional<std::string> text{};
  // Key presses: the key is a dead key; it types nothing now and changes what
  // the next key types (the German '^' before 'a' gives 'â').
  bool dead_key = false;
  // Button events.
  MouseButton button = MouseButton::left;
  // Mouse moves: screen position in pixels.
  double x = 0;
  double y = 0;
  // Wheel events.
  std::int64_t wheel_dx = 0;
  std::int64_t wheel_dy = 0;
  std::chrono::system_clock::time_point time{};
  // When the input system stamped the event, in milliseconds of its own clock
  // (the X server's time, which wraps after about 49 days); nothing from a
  // hook that is called at the event's own time. A hook that hands events over
  // in batches calls back later than they came: gaps between events are
  // measured on their stamps.
  std::optional<std::uint32_t> stamp_ms{};
  // The event was synthesized (SendInput, XTest), not made by the user's devices.
  bool injected = false;
  // The extra information the synthesized record carried (0 for the user's input).
  std::uintptr_t extra_info = 0;
};

// Modifier keys as a swallow declaration names them. Meta is the left Windows key.
struct ModifierSet {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool meta = false;
  friend bool operator==(const ModifierSet&, const ModifierSet&) = default;
  friend auto operator<=>(const ModifierSet&, const ModifierSet&) = default;
};

// One key press (and its release) that may be swallowed: the key with exactly
// these modifiers down, or with any modifiers.
struct SwallowKey {
  VirtualKey key = 0;
  std::optional<ModifierSet> modifiers{};  // nothing: any modifiers
  friend bool operator==(const SwallowKey&, const SwallowKey&) = default;
  friend auto operator<=>(const SwallowKey&, const SwallowKey&) = default;
};

// The events the program may swallow at present.
struct SwallowSet {
  std::vector<SwallowKey> keys{};
  // Every key press and release (the keyboard inverter while its trigger is held).
  bool whole_keyboard = false;
  // The right-button press with Alt down, and the right-button release after it.
  bool alt_right_button = false;
  friend bool operator==(const SwallowSet&, const SwallowSet&) = default;

  // Whether swallowing this event stays inside the set; `modifiers` are the
  // modifiers down at the event.
  bool allows(const HookEvent& event, const ModifierSet& modifiers) const;
};

// Returns the event to pass it on, or nothing to swallow it.
using HookCallback = std::function<std::optional<HookEvent>(const HookEvent&)>;

class InputHook {
 public:
  virtual ~InputHook() = default;

  // Installs the callback that both hooks call; replaces any earlier one.
  virtual void set_callback(HookCallback callback) = 0;
  // Installs the global low-level keyboard hook (WH_KEYBOARD_LL) for this thread.
  virtual SysStatus install_keyboard_hook() = 0;
  // Installs the global low-level mouse hook (WH_MOUSE_LL) for this thread.
  virtual SysStatus install_mouse_hook() = 0;
  // Declares the events the callback may swallow from now on; replaces the
  // earlier declaration. Callable from any thread.
  virtual void declare_swallowable(SwallowSet set) = 0;
  // Runs this thread's message loop, delivering the hooks' events to the callback
  // meanwhile. Thread messages are taken and the loop goes on; it returns only
  // when the loop ends (a quit message, or the wait fails).
  virtual void run_message_loop() = 0;
};

}  // namespace quillet::platform
