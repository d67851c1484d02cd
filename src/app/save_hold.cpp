#include "app/save_hold.h"

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "storage/storage.h"
#include "bookkeeping/pending_changes.h"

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

template <class Guard>
void keep(std::optional<Guard>& slot, core::Result<Guard> guard) {
  if (guard) slot.emplace(std::move(guard).value());
}

}  // namespace

SaveHold SaveHold::take(storage::Storage& storage, sync::PendingChangeRecorder& pending) {
  auto held = std::make_unique<Held>();
  // A sync pass takes the manager's lock before the stores': the same order
  // here, so the two never wait for each other.
  held->sync_manager = std::unique_lock(pending.manager_lock());
  keep(held->snippets, storage.write_lock_snippets());
  keep(held->genius, storage.write_lock_genius_snippets());
  keep(held->power, storage.write_lock_power_snippets());
  keep(held->passwords, storage.write_lock_unprotected_passwords());
  keep(held->templates, storage.write_lock_templates());
  return SaveHold(std::move(held));
}

SaveHold::SaveHold(std::unique_ptr<Held> held) : held_(std::move(held)) {}
SaveHold::SaveHold(SaveHold&&) noexcept = default;
SaveHold& SaveHold::operator=(SaveHold&&) noexcept = default;
SaveHold::~SaveHold() = default;

}  // namespace quillet::app
