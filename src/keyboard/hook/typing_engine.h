// keyboard/hook, the typing engine's core: the hook thread (hook_thread.h) and
// the engine that answers its events (this file), the typed buffer, key names,
// the exact abbreviation match, what the hook may swallow, and the interfaces
// through which the engine starts the features' workers (engine_workers.h,
// feature_workers.h, popup_gate.h). It may use keyboard/shared and the areas
// below the typing engine (core, platform, clipboard, storage, expansion); it
// knows the features only through those interfaces.
//
// The typing engine: one long-lived object that owns the hook's state, the
// typed buffer and the hook's shared flags, and answers every keyboard and
// mouse event of the hook thread (pass it on, or swallow it).
//
// On a key press it keeps the typed buffer in step with the text, tracks the
// modifier keys, filters auto-repeat, runs the exact match on Space, Tab and
// (with expand-on-type) every typed character, and starts the workers that do
// the visible work. Mouse events end the current word, hide the popup and open
// the snippet creator or the context menu. It reads the settings and the
// entries from the stores' published snapshots and never waits on a file, the
// network or the main thread; the window questions it asks on clicks are
// answered from values the shell keeps current.
//
// Beyond the handler's own rules:
// - Left and Right (and Up and Down while the popup is hidden) move the caret:
//   they clear the buffer and hide the popup.
// - A key press dropped by the repeat filter still reaches the application;
//   when it is a Backspace or a key that types, the buffer no longer matches
//   the text, so it is cleared and the popup hidden.
// - A dead key types nothing when pressed; the key after it brings the text.
// - The inverter's trigger release is taken while workers synthesize keys too.
// - Once the user has moved the popup's highlight (Up, Down) in the list it
//   shows, Enter and Tab take the highlighted row through the page
//   ("confirm-selection") and are swallowed.
// - What it may swallow is declared to the input hook and kept current.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

#include "core/clock.h"
#include "core/executor.h"
#include "expansion/expansion_workers.h"
#include "expansion/power_runner.h"
#include "keyboard/hook/engine_workers.h"
#include "keyboard/hook/hook_event.h"
#include "keyboard/hook/popup_gate.h"
#include "keyboard/hook/typed_buffer.h"
#include "keyboard/shared/shared_values.h"
#include "platform/desktop.h"
#include "shell/app_handle.h"
#include "storage/storage.h"
#include "storage/vault_state.h"

namespace quillet::keyboard {

struct EngineParts {
  platform::Desktop& desktop;
  storage::Storage& storage;
  storage::VaultState& vault;
  // Starts the engine's own workers (expansions, power snippets).
  core::Executor& executor;
  core::Clock& clock;
  SharedValues& values;
  EngineWorkers& workers;
  expansion::PowerRunner& power;
};

class TypingEngine {
 public:
  TypingEngine(std::shared_ptr<shell::AppHandle> app, EngineParts parts);
  TypingEngine(const TypingEngine&) = delete;
  TypingEngine& operator=(const TypingEngine&) = delete;

  // What the hook thread's callback holds: the engine's state, flags and handler.
  HookCaptures captures();
  // One event through the hook callback (the state lock, failures passed on).
  std::optional<platform::HookEvent> on_hook_event(const platform::HookEvent& event);

  TypedBuffer& buffer() { return buffer_; }
  const HookFlags& flags() const { return flags_; }
  SharedValues& values() { return parts_.values; }
  // Where the engine starts its expansions.
  core::Executor& executor() { return parts_.executor; }
  const std::shared_ptr<shell::AppHandle>& app() const { return app_; }
  const expansion::ExpansionServices& expansion_services() const { return expansion_; }

  // Emits "hide-Flowfill", clears `popup_visible` and hides the window "popup",
  // all under the popup gate with a new generation.
  void hide_popup();
  // What orders the popup's showings (by the suggestion runs) against its
  // hidings.
  PopupGate& popup_gate() { return popup_gate_; }
  // Declares to the input hook what may be swallowed now. The engine reads no
  // store until this is first called (the program migrates legacy data into
  // the stores' files before any store is read): its owner calls it once the
  // stores may be read, before the hook goes in. Afterwards the engine calls
  // it itself after each event; whoever shows the popup or changes the
  // settings or the power snippets calls it too.
  void refresh_swallow_set();

  // Firing an entry that a match chose: its worker starts, the buffer is
  // cleared and the popup hidden. The Tab partial match fires through these too.
  void fire_snippet(const storage::Snippet& snippet, std::size_t chars_to_delete);
  void fire_template(const storage::Template& entry, std::size_t chars_to_delete);
  void fire_power_snippet(const storage::PowerSnippet& snippet, std::size_t chars_to_delete);
  // Also sets GENIUS_BUILDER_OPEN before the worker starts.
  void fire_genius_snippet(const storage::GeniusSnippet& snippet, std::size_t chars_to_delete);
  void fire_unprotected_password(const storage::UnprotectedPassword& password,
                                 std::size_t chars_to_delete);
  void fire_vault_entry(const storage::VaultEntry& entry, std::size_t chars_to_delete);

  // The exact match on the current buffer; true when an entry fired. Nothing
  // fires while the genius builder has the focus: what the user types there
  // answers the builder's fields.
  bool check_exact_match(bool while_typing);
  // Whether the genius builder's window has the focus.
  bool typing_into_builder() const;

 private:
  using Event = platform::HookEvent;
  using Answer = std::optional<platform::HookEvent>;
  using SettingsSnapshot = std::shared_ptr<const storage::Storage::SnippetStore::Snapshot>;

  Answer handle(const Event& event, HookState& state);
  Answer key_press(const Event& event, HookState& state);
  Answer key_release(const Event& event, HookState& state);
  Answer button_press(const Event& event, HookState& state);
  Answer button_release(const Event& event);
  Answer mouse_move(const Event& event, HookState& state);

  // Steps of a key press; each answers when it ends the handling.
  std::optional<Answer> inverter_step(const Event& event, const HookState& state,
                                      const storage::Settings* settings);
  std::optional<Answer> power_user_step(const Event& event, const HookState& state,
                                        const storage::Settings* settings);
  std::optional<Answer> shortcut_steps(const Event& event, const HookState& state,
                                       const SettingsSnapshot& settings);
  Answer key_table(const Event& event, const HookState& state, const storage::Settings* settings);
  void typed_character(const Event& event, const storage::Settings* settings);
  void clear_and_hide();
  void finish_firing();

  SettingsSnapshot settings_snapshot();

  std::shared_ptr<shell::AppHandle> app_;
  EngineParts parts_;
  expansion::ExpansionServices expansion_;
  TypedBuffer buffer_;
  HookFlags flags_;
  SharedHookState state_ = std::make_shared<RecoveringLock<HookState>>();
  HookCaptures held_;
  PopupGate popup_gate_;

  // The inputs of the last swallow declaration, so that an unchanged state is
  // not declared again.
  std::mutex swallow_mutex_;
  std::optional<std::tuple<std::uint64_t, std::uint64_t, bool, bool, bool, bool, bool>> declared_;
};

}  // namespace quillet::keyboard
