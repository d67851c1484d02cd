/*
 * Turns the engine's state and settings into the list of events that the input hook is told may be
 * swallowed. swallow_set starts with the entries that need no settings, then adds shortcuts and
 * power-user keys, and stops early when the settings are missing or the power-user switch is off.
 * The helpers only append, so a key may be listed more than once.
 */
#include "keyboard/hook/swallow_declaration.h"

#include "keyboard/hook/key_names.h"

namespace quillet::keyboard {
namespace {

namespace vk = platform::vk;
using platform::ModifierSet;
using platform::SwallowKey;

void add_shortcut(std::vector<SwallowKey>& keys, const Shortcut& shortcut) {
  const ModifierSet modifiers{.ctrl = shortcut.required.ctrl,
                              .alt = shortcut.required.alt,
                              .shift = shortcut.required.shift,
                              .meta = shortcut.required.meta};
  for (platform::VirtualKey key : shortcut_keys(shortcut)) keys.push_back({key, modifiers});
}

// The key with every modifier combination that `fits` accepts.
template <class Fits>
void add_with(std::vector<SwallowKey>& keys, platform::VirtualKey key, Fits fits) {
  // Bits 0 to 3 stand for Ctrl, Alt, Shift and Meta, so 5 (binary 0101) is Ctrl+Shift. A test that
  // only rules out Shift accepts 8 of the 16 combinations.
  for (int bits = 0; bits < 16; ++bits) {
    const ModifierSet m{.ctrl = (bits & 1) != 0,
                        .alt = (bits & 2) != 0,
                        .shift = (bits & 4) != 0,
                        .meta = (bits & 8) != 0};
    if (fits(m)) keys.push_back({key, m});
  }
}

void add_power_user(std::vector<SwallowKey>& keys, const storage::Settings& settings) {
  if (settings.pipe_as_backspace) {
    for (auto key : {vk::oem_5, vk::oem_102}) {
      add_with(keys, key, [](const ModifierSet& m) { return !m.shift; });
    }
  }
  if (settings.caps_lock_as_enter) keys.push_back({vk::capital, std::nullopt});
  // Alt and Meta are left open, so Ctrl+Alt+X is declared as well as Ctrl+X.
  const auto ctrl_without_shift = [](const ModifierSet& m) { return m.ctrl && !m.shift; };
  if (settings.line_cut_enabled) add_with(keys, vk::letter('X'), ctrl_without_shift);
  if (settings.line_copy_enabled) add_with(keys, vk::letter('C'), ctrl_without_shift);
}

}  // namespace

platform::SwallowSet swallow_set(const SwallowState& state) {
  platform::SwallowSet set;
  set.alt_right_button = true;
  set.keys.push_back({vk::tab, ModifierSet{}});
  set.keys.push_back({vk::tab, ModifierSet{.shift = true}});
  if (state.popup_visible) {
    for (auto key : {vk::up, vk::down, vk::escape}) set.keys.push_back({key, std::nullopt});
    if (state.highlight_moved) set.keys.push_back({vk::return_key, ModifierSet{}});
  }
  const storage::Settings* settings = state.settings;
  if (!settings) return set;
  add_shortcut(set.keys, read_shortcut(settings->create_snippet_shortcut));
  // This switch covers everything below, the inverter included.
  if (!settings->power_user_enabled) return set;
  if (settings->power_snippets_enabled && state.power_shortcuts) {
    for (const auto& [position, shortcut] : state.power_shortcuts->shortcuts) {
      add_shortcut(set.keys, shortcut);
    }
  }
  add_power_user(set.keys, *settings);
  if (settings->keyboard_inverter_enabled) {
    // The trigger is stored as a name, so all 24 function keys are tried against it. A name
    // outside F1 to F24 adds no key, yet whole_keyboard still follows the inverter's state.
    for (int number = 1; number <= 24; ++number) {
      const platform::VirtualKey key = vk::function_key(number);
      if (key_matches_name(key, settings->keyboard_inverter_trigger_key)) {
        set.keys.push_back({key, std::nullopt});
      }
    }
    set.whole_keyboard = state.inverter_active;
  }
  return set;
}

}  // namespace quillet::keyboard
