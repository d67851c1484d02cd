// keyboard/suggestions, the suggestions as the user types: the search and its
// ranking keys over the published entries, the suggestion popup's native side,
// the caret lookup (UI Automation, the Java Access Bridge, the fallbacks) and
// the Tab partial match, offered to the engine as the worker group below. It
// may use keyboard/hook, keyboard/shared and the areas below the typing engine.
//
// The typing engine's suggestion group: the suggestion popup after each typed
// character, its confirmation from the keyboard and the Tab partial match (see
// suggestion_popup.h and partial_match.h). Every other worker call does nothing (FeatureWorkers
// sends those to their own groups).
//
// Suggestion runs go to one long-lived worker thread with a latest-request
// slot: a character typed while an earlier run still waits replaces that run,
// so a burst of typing costs at most the run under way and one more, and the
// popup shows what the newest buffer gives.
//
// The group is made before the engine it serves (the engine takes its
// workers when it is made) and joins it with `attach` before the hook thread
// starts; until then suggestions and the Tab match do nothing. It must
// outlive the workers it starts.
#pragma once

#include <memory>

#include "keyboard/hook/engine_workers.h"
#include "keyboard/suggestions/latest_request_worker.h"
#include "keyboard/suggestions/suggestion_popup.h"

namespace quillet::keyboard {

class SuggestionWorkers final : public IdleWorkers {
 public:
  explicit SuggestionWorkers(SuggestionServices services);
  ~SuggestionWorkers() override;
  SuggestionWorkers(const SuggestionWorkers&) = delete;
  SuggestionWorkers& operator=(const SuggestionWorkers&) = delete;

  // Joins the engine and starts the suggestion worker thread. Once only.
  void attach(TypingEngine& engine);

  void start_suggestions() override;
  bool partial_match() override;
  void start_confirm_selection() override;

  // Returns once every requested suggestion run has ended.
  void wait_for_suggestions();

 private:
  SuggestionServices services_;
  std::unique_ptr<SuggestionPopup> popup_;
  std::unique_ptr<LatestRequestWorker> worker_;
};

}  // namespace quillet::keyboard
