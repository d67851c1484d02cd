// Key presses: the inverter, the power-user keys, the modifier keys, the
// repeat filter, stuck modifiers, the shortcuts and the key table.
#include <chrono>
#include <string>

#include "core/log.h"
#include "core/unicode.h"
#include "keyboard/hook/key_names.h"
#include "keyboard/hook/shortcut_indexes.h"
#include "keyboard/hook/typing_engine.h"

namespace quillet::keyboard {
namespace {

namespace vk = platform::vk;
using core::LogTag;

// Compared with <= after rounding down to whole milliseconds, so on the monotonic clock a gap of
// 49.9 ms still counts as a repeat and one of 50 ms does not.
constexpr auto kRepeatWindow = std::chrono::milliseconds(49);
// Compared with > after rounding down to whole seconds: a modifier pressed 3.9 s ago counts as 3
// and is kept, one pressed 4 s ago is reset.
constexpr auto kStuckAfter = std::chrono::seconds(3);

// The C0 controls, DEL and the C1 controls. Backspace (0x08) and Enter (0x0D) fall in here and
// stay out of the typed buffer; the space (0x20) does not.
bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// The character a key press types: the first of its text, else the key's
// fallback character; none for a dead key or when there is none.
std::optional<char32_t> typed_char(const platform::HookEvent& event) {
  if (event.dead_key) return std::nullopt;
  if (event.text && !event.text->empty()) return core::scalar_at(*event.text, 0)->value;
  return key_fallback_char(event.key);
}

// Whether the press types a visible character: AltGr is Ctrl+Alt, so a
// letter typed with it (Polish ć, ź) must not be taken for a Ctrl shortcut.
bool types_printable(const platform::HookEvent& event) {
  // No fallback character here, unlike typed_char: Ctrl+X comes with no text or with the control
  // character 0x18, and both must give false for it to stay a shortcut.
  if (!event.text || event.text->empty()) return false;
  const std::optional<core::Scalar> c = core::scalar_at(*event.text, 0);
  return c && !is_control(c->value);
}

// The time since the last press that passed the repeat filter: between the
// two events' own stamps when both have one (a hook may hand over events typed
// far apart in one batch), else on the monotonic clock.
std::chrono::milliseconds since_last_key(const platform::HookEvent& event, const HookState& state,
                                         core::MonotonicTime now) {
  if (event.stamp_ms && state.last_key_stamp) {
    // Unsigned: a stamp that wrapped around still gives the gap.
    return std::chrono::milliseconds(*event.stamp_ms - *state.last_key_stamp);
  }
  // The caller must have checked that last_key_time is set; key_press does so first in its repeat
  // condition.
  return std::chrono::floor<std::chrono::milliseconds>(now - *state.last_key_time);
}

// Whether the press is one the power-user keys and the inverter leave alone:
// keys synthesized by us (a worker's keys can come through the hook after the
// worker has ended and cleared SIMULATING) and any key while SIMULATING is set.
bool leave_to_workers(const platform::HookEvent& event, const SimulatingCount& simulating) {
  return event.injected || simulating.active();
}

// Shift is left out on purpose: Shift with a letter is ordinary typing and must reach the buffer.
bool any_modifier(const HookState& state) {
  return state.ctrl_pressed || state.alt_pressed || state.meta_pressed;
}

Modifiers modifiers_of(const HookState& state) {
  return {state.ctrl_pressed, state.alt_pressed, state.shift_pressed, state.meta_pressed};
}

}  // namespace

// Runs the steps in a fixed order, and the first one that gives an answer ends the press.
// Returning the event passes the key on to the application; an empty Answer swallows it.
TypingEngine::Answer TypingEngine::key_press(const Event& event, HookState& state) {
  // `settings` points into the snapshot, so the snapshot has to live until the end of the call.
  // Without one the pointer is null, and each step has to cope with that.
  const SettingsSnapshot snapshot = settings_snapshot();
  const storage::Settings* settings = snapshot ? &snapshot->root().settings : nullptr;
  // These two steps come before the modifier cases and the repeat filter. A modifier key used as
  // the inverter trigger therefore never sets its flag, and a remapped key that is held down is
  // remapped again on each repeat.
  if (auto answer = inverter_step(event, state, settings)) return *answer;
  if (auto answer = power_user_step(event, state, settings)) return *answer;

  const core::MonotonicTime now = parts_.clock.monotonic_now();
  switch (event.key) {
    case vk::lcontrol:
    case vk::rcontrol:
      state.ctrl_pressed = true;
      // Renewed by each press, auto-repeats included, because modifiers return before the repeat
      // filter. The stuck check thus measures the time since the latest modifier press, not since
      // the first.
      state.modifiers_since = now;
      return event;
    case vk::lmenu:
    case vk::rmenu:
      state.alt_pressed = true;
      state.modifiers_since = now;
      return event;
    case vk::lwin:
      state.meta_pressed = true;
      state.modifiers_since = now;
      return event;
    case vk::lshift:
    case vk::rshift:
      // Leaves modifiers_since alone, since the stuck check neither looks at Shift nor clears it.
      state.shift_pressed = true;
      return event;
    default:
      break;
  }

  // Auto-repeat: the same key again within the window without its release
  // between (a doubled letter typed quickly has one).
  if (state.last_key_time && state.last_key == event.key && !state.last_key_released &&
      since_last_key(event, state, now) <= kRepeatWindow) {
    // The press still reaches the application; a Backspace or a typing key
    // changes its text past what the buffer follows.
    const std::optional<char32_t> c = typed_char(event);
    if (event.key == vk::back || (c && !is_control(*c))) clear_and_hide();
    return event;
  }
  // Only a press that passes the filter moves the reference point. With repeats 30 ms apart, the
  // one at 30 ms is filtered and the one at 60 ms passes, because it is still measured from 0.
  state.last_key = event.key;
  state.last_key_time = now;
  state.last_key_stamp = event.stamp_ms;
  state.last_key_released = false;

  // Must run before the shortcuts and the key table, or a modifier whose release was missed would
  // match shortcuts and keep letters out of the buffer. A flag without a time counts as stuck too.
  if (any_modifier(state) &&
      (!state.modifiers_since ||
       std::chrono::floor<std::chrono::seconds>(now - *state.modifiers_since) > kStuckAfter)) {
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    core::log_out(LogTag::keyboard_hook,
                  std::string("Detected stuck modifiers (ctrl=") + flag(state.ctrl_pressed) +
                      ", alt=" + flag(state.alt_pressed) + ", meta=" + flag(state.meta_pressed) +
                      "), resetting...");
    state.ctrl_pressed = state.alt_pressed = state.meta_pressed = false;
    state.modifiers_since.reset();
  }

  if (auto answer = shortcut_steps(event, state, snapshot)) return *answer;
  return key_table(event, state, settings);
}

// While the trigger key is held, swaps each press for its mapped key, which a worker types in its
// place. An empty optional means the press is not handled here and goes on to the next step.
std::optional<TypingEngine::Answer> TypingEngine::inverter_step(const Event& event,
                                                                const HookState& state,
                                                                const storage::Settings* settings) {
  if (!settings || !settings->power_user_enabled || !settings->keyboard_inverter_enabled) {
    return std::nullopt;
  }
  // Tested before leave_to_workers, so the trigger is swallowed even while a worker is simulating
  // keys. Its repeats only store true again.
  if (key_matches_name(event.key, settings->keyboard_inverter_trigger_key)) {
    parts_.values.inverter_active.store(true);
    return Answer{};
  }
  if (leave_to_workers(event, parts_.values.simulating) || !parts_.values.inverter_active.load()) {
    return std::nullopt;
  }
  const std::optional<platform::VirtualKey> target =
      parts_.workers.inverter_target(event.key, *settings);
  // A key without a target, or mapped to itself, goes on as an ordinary press.
  if (!target || *target == event.key) return std::nullopt;
  // This key is sent as text, not as a key tap, and text carries no Shift state, so the case has
  // to be chosen here.
  if (*target == vk::oem_1) {
    parts_.workers.start_type_unicode_text(state.shift_pressed ? "Ñ" : "ñ");
  } else {
    parts_.workers.start_tap_key(*target);
  }
  return Answer{};
}

// Each match swallows the real key and leaves the replacement to a worker. Presses synthesized by
// the workers are let through at the top; otherwise a replacement could be converted again.
std::optional<TypingEngine::Answer> TypingEngine::power_user_step(
    const Event& event, const HookState& state, const storage::Settings* settings) {
  if (leave_to_workers(event, parts_.values.simulating) || !settings ||
      !settings->power_user_enabled) {
    return std::nullopt;
  }
  const auto log = [](std::string_view line) { core::log_debug(LogTag::power_user, line); };
  const platform::VirtualKey key = event.key;
  // With Shift held the key falls through and types its shifted character.
  if ((key == vk::oem_5 || key == vk::oem_102) && !state.shift_pressed &&
      settings->pipe_as_backspace) {
    log("Backslash key detected! Converting to Backspace");
    parts_.workers.start_backspace_key();
    return Answer{};
  }
  // The press is swallowed in both branches, so the real Caps Lock state changes only through the
  // worker started for Shift+CapsLock.
  if (key == vk::capital && settings->caps_lock_as_enter) {
    if (state.shift_pressed) {
      log("Shift+CapsLock detected! Toggling actual CapsLock");
      parts_.workers.start_toggle_caps_lock(state.mouse_x, state.mouse_y);
    } else {
      log("CapsLock detected! Converting to Enter");
      parts_.workers.start_enter_key();
      buffer_.clear_typed_buffer();
      flags_.popup_visible->store(false);
    }
    return Answer{};
  }
  // AltGr can set ctrl_pressed as well. On a Polish layout AltGr+X types ź, which is printable, so
  // the press is not taken for a line cut.
  const bool line_key = state.ctrl_pressed && !state.shift_pressed && !types_printable(event);
  if (key == vk::letter('X') && line_key && settings->line_cut_enabled) {
    log("Ctrl+X detected - checking for line cut");
    parts_.workers.start_cut_current_line();
    return Answer{};
  }
  if (key == vk::letter('C') && line_key && settings->line_copy_enabled) {
    log("Ctrl+C detected - checking for line copy");
    parts_.workers.start_copy_current_line();
    return Answer{};
  }
  return std::nullopt;
}

// The creator shortcut is tried first and needs no power-user setting; the power snippets need
// both of theirs. Among equal shortcuts the first in the list wins.
std::optional<TypingEngine::Answer> TypingEngine::shortcut_steps(const Event& event,
                                                                 const HookState& state,
                                                                 const SettingsSnapshot& snapshot) {
  if (!snapshot) return std::nullopt;
  const Modifiers down = modifiers_of(state);
  if (shortcut_matches(event.key, down, create_shortcut(*snapshot).shortcut)) {
    parts_.workers.start_snippet_creator();
    return Answer{};
  }
  const storage::Settings& settings = snapshot->root().settings;
  if (!settings.power_user_enabled || !settings.power_snippets_enabled) return std::nullopt;
  // The lock is held through the loop, because `snippet` refers to data under it.
  auto power = parts_.storage.read_lock_power_snippets();
  if (!power) return std::nullopt;
  for (const auto& [position, shortcut] : power_shortcuts(**power).shortcuts) {
    if (!shortcut_matches(event.key, down, shortcut)) continue;
    const storage::PowerSnippet& snippet = (*power)->root().snippets[position];
    // The task can run after the lock is released, so it owns copies of the elements and the id.
    // It holds only the runner by reference, which must outlive the task.
    parts_.executor.spawn([&runner = parts_.power,
                           elements = storage::clone_power_elements(snippet.elements),
                           id = snippet.id]() mutable {
      runner.run_power_shortcut(std::move(elements), std::move(id));
    });
    buffer_.clear_typed_buffer();
    hide_popup();
    return Answer{};
  }
  return std::nullopt;
}

// Keeps the buffer equal to the text just before the caret: what can be followed is pushed or
// popped, and anything else clears it. `modifier` does not include Shift.
TypingEngine::Answer TypingEngine::key_table(const Event& event, const HookState& state,
                                             const storage::Settings* settings) {
  const bool modifier = any_modifier(state);
  const bool popup = flags_.popup_visible->load();
  switch (event.key) {
    case vk::back:
      // Ctrl+Backspace usually deletes a whole word, which a single pop could not follow.
      if (state.ctrl_pressed) {
        clear_and_hide();
      } else {
        buffer_.pop_typed_char();
        parts_.workers.start_suggestions();
      }
      return event;
    case vk::down:
    case vk::up:
      if (popup) {
        // The move goes through popup_gate_, whose highlight_moved() decides below whether Enter
        // and Tab confirm a selection.
        popup_gate_.move_highlight([&] {
          (void)app_->emit(event.key == vk::down ? "select-next" : "select-previous", std::nullopt);
        });
        return Answer{};
      }
      clear_and_hide();
      return event;
    case vk::left:
    case vk::right:
      clear_and_hide();
      return event;
    case vk::delete_key:
      // A plain Delete removes text after the caret, so the buffer still holds.
      if (state.ctrl_pressed) clear_and_hide();
      return event;
    case vk::return_key:
      // An open popup alone does not take Enter away from the application; the highlight must have
      // been moved first.
      if (popup && !modifier && !state.shift_pressed && popup_gate_.highlight_moved()) {
        parts_.workers.start_confirm_selection();
        return Answer{};
      }
      clear_and_hide();
      return event;
    case vk::home:
    case vk::end:
    case vk::prior:
    case vk::next:
      clear_and_hide();
      return event;
    case vk::escape:
      buffer_.clear_typed_buffer();
      // Escape is swallowed only when it closes the popup; otherwise the application gets it.
      if (!popup) return event;
      hide_popup();
      return Answer{};
    case vk::space:
      if (!modifier) {
        // Pushed before the check, so the match sees the space at the end of the buffer.
        buffer_.push_typed_char(U' ');
        (void)check_exact_match(false);
      }
      return event;
    case vk::tab:
      if (modifier) {
        clear_and_hide();
        return event;
      }
      // Tab tries the moved highlight, then an exact match, then a partial match, and is passed on
      // only when none of them takes it.
      if (popup && !state.shift_pressed && popup_gate_.highlight_moved()) {
        parts_.workers.start_confirm_selection();
        return Answer{};
      }
      if (check_exact_match(false)) {
        buffer_.clear_typed_buffer();
        return Answer{};
      }
      if (!typing_into_builder() && parts_.workers.partial_match()) return Answer{};
      return event;
    default:
      // A key with Ctrl, Alt or Win is a command that may change the text or the caret, so the
      // buffer is dropped.
      if (modifier) {
        clear_and_hide();
      } else {
        typed_character(event, settings);
      }
      return event;
  }
}

void TypingEngine::typed_character(const Event& event, const storage::Settings* settings) {
  const std::optional<char32_t> c = typed_char(event);
  if (!c || is_control(*c)) return;
  // The push comes first, so the suggestions and the match below work with the new character
  // included.
  buffer_.push_typed_char(*c);
  parts_.workers.start_suggestions();
  // Without this setting an exact match waits for Space or Tab. The result is not needed, as the
  // key is passed on either way.
  if (settings && settings->expand_on_type) (void)check_exact_match(true);
}

}  // namespace quillet::keyboard
