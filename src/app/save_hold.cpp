#include "app/save_hold.h"

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "bookkeeping/pending_changes.h"
#include "storage/storage.h"

namespace quillet::app {

// A store that a failing holder left broken has no lock to wait for: its
// guard is simply absent.
struct SaveHold::Held {
  std::unique_lock<std::shared_mutex> sync_manager;
  std::optional<storage::Storage::SnippetStore::WriteGuard> snippets;
  std::optional<storage::Storage::GeniusSnippetStore::WriteGuard> genius;
  std::optional<storage::Storage::PowerSnippetStore::WriteGuard> power;
  std::optional<storage::Storage::UnprotectedPasswordStore::WriteGuard> passwords;
  std::optional<storage::Storage::TemplateStore::WriteGuard> templates;
};

namespace {

// Keeps the store's guard, after saving the use counts it had kept aside.
template <class Store>
void keep(std::optional<typename Store::WriteGuard>& slot, Store& store) {
  auto guard = store.write_lock();
  if (!guard) return;
  (void)store.save_use_counts(*guard);
  slot.emplace(std::move(guard).value());
}

}  // namespace

SaveHold SaveHold::take(storage::Storage& storage, sync::PendingChangeRecorder& pending) {
  auto held = std::make_unique<Held>();
  // A sync pass takes the manager's lock before the stores': the same order
  // here, so the two never wait for each other.
  held->sync_manager = std::unique_lock(pending.manager_lock());
  keep(held->snippets, storage.snippets_store());
  keep(held->genius, storage.genius_snippets_store());
  keep(held->power, storage.power_snippets_store());
  keep(held->passwords, storage.unprotected_passwords_store());
  keep(held->templates, storage.templates_store());
  return SaveHold(std::move(held));
}

SaveHold::SaveHold(std::unique_ptr<Held> held) : held_(std::move(held)) {}
SaveHold::SaveHold(SaveHold&&) noexcept = default;
SaveHold& SaveHold::operator=(SaveHold&&) noexcept = default;
SaveHold::~SaveHold() = default;

}  // namespace quillet::app
