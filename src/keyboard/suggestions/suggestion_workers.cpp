/*
 * Forwards the engine's suggestion calls to a popup and a worker, both made in attach. Each
 * forwarding call tests its pointer first, so before attach requests are dropped and the Tab match
 * answers false.
 */
#include "keyboard/suggestions/suggestion_workers.h"

#include "keyboard/suggestions/partial_match.h"

namespace quillet::keyboard {

SuggestionWorkers::SuggestionWorkers(SuggestionServices services) : services_(services) {}

SuggestionWorkers::~SuggestionWorkers() = default;

void SuggestionWorkers::attach(TypingEngine& engine) {
  popup_ = std::make_unique<SuggestionPopup>(engine, services_);
  // The worker's function holds a bare pointer to the popup. Because worker_ is declared after
  // popup_, it is destroyed first.
  worker_ =
      std::make_unique<LatestRequestWorker>([popup = popup_.get()] { popup->show_suggestions(); });
}

void SuggestionWorkers::start_suggestions() {
  if (worker_) worker_->request();
}

void SuggestionWorkers::start_confirm_selection() {
  if (popup_) popup_->start_confirm_popup_selection();
}

bool SuggestionWorkers::partial_match() {
  if (!popup_) return false;
  return keyboard::partial_match(*popup_);
}

void SuggestionWorkers::wait_for_suggestions() {
  if (worker_) worker_->wait_idle();
}

}  // namespace quillet::keyboard
