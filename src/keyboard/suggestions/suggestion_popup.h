// The native side of the suggestion popup: after each typed character it
// decides whether the popup may show in the foreground window, searches the
// entries for the word being typed, places the popup below the caret (or at a
// fallback point) inside the work area of that point's monitor (above it when
// there is no room below), shows it without taking the focus, keeps it on top
// while it is up, and hands the matches to the popup page ("show-Flowfill").
// It also asks the page to confirm its selection.
//
// The popup stays away from the desktop's background windows ("Progman",
// "WorkerW"), from windows whose title holds "Escritorio de diagnóstico -
// Imágenes", from the user's ignored windows (title and class both equal),
// while showIntelliSense is off, while the main window has the focus, and when
// the typed text ends in white space; each of these hides it.
//
// Every run takes a generation from the engine's popup gate: a run that a
// hiding (an expansion, a click, Escape) or a newer run overtook neither shows
// the popup nor sends matches. One keep-topmost worker runs per showing: it
// starts when the popup goes from hidden to shown and ends once it is hidden.
//
// Window questions go to the shell's windows, which answer from the values
// the shell keeps current; window calls only hand work to the shell.
#pragma once

#include <cstdint>

#include "core/clock.h"
#include "core/executor.h"
#include "keyboard/hook/typing_engine.h"
#include "keyboard/suggestions/caret_locator.h"
#include "platform/desktop.h"
#include "storage/storage.h"
#include "storage/vault_state.h"

namespace quillet::keyboard {

struct SuggestionServices {
  platform::Desktop& desktop;
  storage::Storage& storage;
  storage::VaultState& vault;
  core::Clock& clock;
  CaretLocator& caret;
  // Starts the confirmation worker.
  core::Executor& executor;
  // Starts the keep-topmost worker of each showing. The program passes the
  // same executor as above; tests keep the worker apart so that they run its
  // loop only when they mean to.
  core::Executor& topmost_executor;
};

class SuggestionPopup {
 public:
  SuggestionPopup(TypingEngine& engine, SuggestionServices services);

  // One run for the current typed buffer. Call it on a worker, never on the
  // hook thread (the caret search may take its time).
  void show_suggestions();
  // The engine's hide: "hide-Flowfill", `popup_visible` cleared, window hidden.
  void hide_popup() { engine_.hide_popup(); }
  // Emits "confirm-selection", waits 50 ms, then hides the popup. A worker body.
  void confirm_popup_selection();
  // Starts confirm_popup_selection on a worker of its own.
  void start_confirm_popup_selection();
  // While the popup is up and `showing` is still the current showing: puts it
  // on top without activating it, every 50 ms. A worker body.
  void keep_popup_topmost(std::uint64_t showing);

  TypingEngine& engine() { return engine_; }
  const SuggestionServices& services() const { return services_; }

 private:
  TypingEngine& engine_;
  SuggestionServices services_;
};

}  // namespace quillet::keyboard
