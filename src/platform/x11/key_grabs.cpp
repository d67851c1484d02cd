/*
 * Turns a swallow declaration into the X grabs that cover it, and later answers whether those
 * grabs catch a given press. The planner inverts a keymap for one group into virtual key to key
 * codes, then expands each declared key over its codes and the lock states. Masks are matched by
 * exact value, so planning and lookup both work with the low eight modifier bits. A history keeps
 * copies of recent sets with server times, so a press reported late is judged by the set in place
 * at its time.
 */
#include "platform/x11/key_grabs.h"

#include <algorithm>

namespace quillet::platform::x11 {
namespace {

constexpr KeyCode32 core_min_keycode = 8;
constexpr KeyCode32 core_max_keycode = 255;
constexpr ModifierState super_mask = 1u << 6;  // Mod4, where the Windows keys sit

// A stored mask is either the any-modifiers value or an exact one, so two lookups suffice. Buttons
// and group sit above the low eight bits of a state and are cut off: 0x2008 looks up 0x08.
bool catches(const std::set<Grab>& grabs, std::uint32_t code, ModifierState state) {
  return grabs.contains(Grab{code, any_modifiers}) || grabs.contains(Grab{code, state & 0xFFu});
}

}  // namespace

bool GrabSet::catches_key(std::uint32_t keycode, ModifierState state) const {
  // Comes first, because a combination another client holds is not ours even under a
  // whole-keyboard grab.
  if (held_keys.contains(Grab{keycode, state & 0xFFu})) return false;
  return whole_keyboard || catches(keys, keycode, state);
}

bool GrabSet::catches_button(std::uint32_t button, ModifierState state) const {
  return !held_buttons.contains(Grab{button, state & 0xFFu}) && catches(buttons, button, state);
}

std::string describe_combinations(const std::set<Grab>& keys, const std::set<Grab>& buttons,
                                  const Keymap& keymap) {
  const ModifierState locks = lock_mask | keymap.num_lock_mask();
  const auto modifiers = [&](ModifierState state) {
    std::string out;
    // The any-modifiers value is bit 15, outside this loop, so such a grab is named by its key
    // alone.
    for (int bit = 0; bit < 8; ++bit) {
      const ModifierState mask = 1u << bit;
      // Without the lock bits, the lock variants of one grab get the same name, which `add` then
      // keeps once.
      if (!(state & mask) || (locks & mask)) continue;
      if (mask == shift_mask) {
        out += "Shift+";
      } else if (mask == control_mask) {
        out += "Ctrl+";
      } else if (mask == keymap.alt_mask()) {
        out += "Alt+";
      } else if (mask == keymap.altgr_mask()) {
        out += "AltGr+";
      } else if (mask == super_mask) {
        out += "Super+";
      } else {
        // Mod1 is bit 3, hence the 2: bit 5 prints as Mod3.
        out += "Mod" + std::to_string(bit - 2) + "+";
      }
    }
    return out;
  };
  std::vector<std::string> names;
  const auto add = [&](std::string name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  for (const Grab& g : keys) add(modifiers(g.modifiers) + keymap.key_name(g.code));
  for (const Grab& g : buttons) add(modifiers(g.modifiers) + "Button" + std::to_string(g.code));
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

namespace {

// Server times wrap after 49 days: compared as the distance between them.
bool not_before(std::uint32_t time, std::uint32_t since) {
  // The unsigned difference read as signed survives the wrap: 5 against 0xFFFFFFFB gives 10, so 5
  // is the later. It holds for times less than about 24 days apart.
  return static_cast<std::int32_t>(time - since) >= 0;
}

}  // namespace

void GrabHistory::changed(std::uint32_t before, std::uint32_t after, const GrabSet& grabs) {
  if (changes_.size() == kept) changes_.pop_front();
  changes_.push_back({before, after, grabs});
}

std::optional<bool> GrabHistory::caught_key(std::uint32_t keycode, ModifierState state,
                                            std::uint32_t time) const {
  // Newest first. With a change noted at 100 and 110, a press at 115 is judged by its grabs, one
  // at 105 is undecided, and one at 95 goes on to the change before.
  for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
    if (not_before(time, it->after)) return it->grabs.catches_key(keycode, state);
    if (not_before(time, it->before)) return std::nullopt;
  }
  return false;
}

GrabPlanner::GrabPlanner(const Keymap& keymap, std::uint32_t group)
    : alt_mask_(keymap.alt_mask()), num_lock_mask_(keymap.num_lock_mask()) {
  // Several codes can give one virtual key, such as Return and keypad Enter, so each key keeps a
  // list.
  for (KeyCode32 code = core_min_keycode; code <= core_max_keycode; ++code) {
    if (const std::optional<VirtualKey> key = keymap.virtual_key(code, group_state(group))) {
      codes_[*key].push_back(code);
    }
  }
}

std::uint32_t GrabPlanner::mask_of(const ModifierSet& modifiers) const {
  std::uint32_t mask = 0;
  if (modifiers.ctrl) mask |= control_mask;
  if (modifiers.alt) mask |= alt_mask_;
  if (modifiers.shift) mask |= shift_mask;
  if (modifiers.meta) mask |= super_mask;
  return mask;
}

std::vector<std::uint32_t> GrabPlanner::lock_combinations() const {
  std::vector<std::uint32_t> out{0, lock_mask};
  // With no Num Lock modifier these two would only repeat the first pair.
  if (num_lock_mask_ != 0) {
    out.push_back(num_lock_mask_);
    out.push_back(num_lock_mask_ | lock_mask);
  }
  return out;
}

ModifierSet GrabPlanner::modifiers(ModifierState state) const {
  return ModifierSet{.ctrl = (state & control_mask) != 0,
                     .alt = alt_mask_ != 0 && (state & alt_mask_) != 0,
                     .shift = (state & shift_mask) != 0,
                     .meta = (state & super_mask) != 0};
}

GrabSet GrabPlanner::plan(const SwallowSet& set) const {
  GrabSet out;
  out.whole_keyboard = set.whole_keyboard;
  const std::vector<std::uint32_t> locks = lock_combinations();
  const auto add = [&](std::set<Grab>& grabs, std::uint32_t code,
                       const std::optional<ModifierSet>& modifiers) {
    if (!modifiers) {
      grabs.insert(Grab{code, any_modifiers});
      return;
    }
    const std::uint32_t mask = mask_of(*modifiers);
    // With Caps Lock at 0x02 and Num Lock at 0x10, Ctrl+Alt (0x0C) becomes 0x0C, 0x0E, 0x1C and
    // 0x1E.
    for (std::uint32_t lock : locks) grabs.insert(Grab{code, mask | lock});
  };
  for (const SwallowKey& key : set.keys) {
    const auto found = codes_.find(key.key);
    // A key that no code gives in this group adds no grab.
    if (found == codes_.end()) continue;
    for (KeyCode32 code : found->second) add(out.keys, code, key.modifiers);
  }
  if (set.alt_right_button) add(out.buttons, right_button, ModifierSet{.alt = true});
  // A grab for any modifiers covers the exact ones of the same code.
  std::erase_if(out.keys, [&](const Grab& grab) {
    // Looking into the set while erasing from it works because the any-modifiers entries
    // themselves are never erased.
    return grab.modifiers != any_modifiers && out.keys.contains(Grab{grab.code, any_modifiers});
  });
  return out;
}

}  // namespace quillet::platform::x11
