// The passive grabs that make a swallow declaration possible on X: each
// declared key on every key code that gives its virtual key, with exactly the
// declared modifiers (or any modifiers), once for each combination of Caps Lock
// and Num Lock, since a grab's modifiers must match the event's exactly; every
// key with any modifiers when the whole keyboard is declared; and the right
// button with Alt for Alt+right click. Also the modifiers of an event's state as
// a declaration names them, and the combinations that another client holds
// as a user names them.
#pragma once

#include <compare>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/input_hook.h"
#include "platform/x11/keymap.h"

namespace quillet::platform::x11 {

// The grab of a key code or button with a modifier mask (`any_modifiers`: every state).
struct Grab {
  std::uint32_t code = 0;
  std::uint32_t modifiers = 0;
  friend auto operator<=>(const Grab&, const Grab&) = default;
};
inline constexpr std::uint32_t any_modifiers = 1u << 15;  // AnyModifier
inline constexpr std::uint32_t right_button = 3;

struct GrabSet {
  std::set<Grab> keys{};
  std::set<Grab> buttons{};
  // Every key code with any modifiers.
  bool whole_keyboard = false;
  // The exact combinations of the above that another client holds, and so
  // are not ours.
  std::set<Grab> held_keys{};
  std::set<Grab> held_buttons{};
  friend bool operator==(const GrabSet&, const GrabSet&) = default;

  // Whether the grabs catch a press of this key (or button) in this state.
  bool catches_key(std::uint32_t keycode, ModifierState state) const;
  bool catches_button(std::uint32_t button, ModifierState state) const;
};

// Which grabs were in place when: the recording reports a press late, after
// the grabs may have changed. Each change is noted with the server times just
// before and just after it; a press between the two may or may not have been
// caught, and is left to whichever road brings it first.
class GrabHistory {
 public:
  void changed(std::uint32_t before, std::uint32_t after, const GrabSet& grabs);
  // Whether the grabs in place at the press's time caught it; nothing when the
  // press came while they changed.
  std::optional<bool> caught_key(std::uint32_t keycode, ModifierState state,
                                 std::uint32_t time) const;

 private:
  struct Change {
    std::uint32_t before;
    std::uint32_t after;
    GrabSet grabs;
  };
  static constexpr std::size_t kept = 8;
  std::deque<Change> changes_;
};

// The combinations as a user names them ("Alt+Tab, Ctrl+Alt+Delete,
// Alt+Button3"), the lock keys left out, each once; key names are those of the
// keys' symbols.
std::string describe_combinations(const std::set<Grab>& keys, const std::set<Grab>& buttons,
                                  const Keymap& keymap);

class GrabPlanner {
 public:
  // Reads which key codes give which virtual key in the group.
  GrabPlanner(const Keymap& keymap, std::uint32_t group);
  GrabSet plan(const SwallowSet& set) const;
  ModifierSet modifiers(ModifierState state) const;

 private:
  std::uint32_t mask_of(const ModifierSet& modifiers) const;
  std::vector<std::uint32_t> lock_combinations() const;

  std::map<VirtualKey, std::vector<KeyCode32>> codes_;
  ModifierState alt_mask_ = 0;
  ModifierState num_lock_mask_ = 0;
};

}  // namespace quillet::platform::x11
