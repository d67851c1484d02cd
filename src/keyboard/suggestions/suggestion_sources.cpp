/*
 * Gathers what one search reads: the constructor takes a snapshot of each store that applies, and
 * the accessors give views into those snapshots, as search collections or as plain spans. A store
 * that is unreadable or switched off is held as a null snapshot, which the helpers turn into an
 * empty result, so callers need no special case. Vault entries have no such snapshot and are held
 * in the object itself.
 */
#include "keyboard/suggestions/suggestion_sources.h"

#include <type_traits>
#include <utility>

namespace quillet::keyboard {
namespace {

// The snapshot of a store, or none when it cannot be read.
template <class Snapshot>
std::shared_ptr<const Snapshot> or_none(core::Result<std::shared_ptr<const Snapshot>> read) {
  if (!read) return nullptr;
  return std::move(*read);
}

// The record type of a store kind.
template <class Kind>
using RecordOf = typename std::remove_cvref_t<decltype(std::declval<typename Kind::Root>().*
                                                       Kind::list)>::value_type;

template <class Kind, class Snapshot>
SearchSource<RecordOf<Kind>> source_of(const std::shared_ptr<const Snapshot>& snapshot) {
  if (!snapshot) return {};
  return indexed_source<Kind>(*snapshot);
}

// The caller names Kind and the compiler deduces Snapshot. The two must belong together, since the
// kind's list member is applied to the snapshot's root.
template <class Kind, class Snapshot>
std::span<const RecordOf<Kind>> list_of(const std::shared_ptr<const Snapshot>& snapshot) {
  if (!snapshot) return {};
  // The span points into the snapshot but does not keep it alive; whoever holds the shared pointer
  // must outlast the span.
  return snapshot->root().*Kind::list;
}

template <class Kind>
void prepare(storage::Storage& storage) {
  storage.unloaded_store<Kind>().template prepare_index<SearchKeys>(build_search_keys<Kind>,
                                                                    search_keys_alike<Kind>);
}

}  // namespace

// The vault is not among these: its entries come from VaultState and reach the search as bare
// records, without an index.
void prepare_search_keys(storage::Storage& storage) {
  prepare<storage::SnippetsKind>(storage);
  prepare<storage::GeniusSnippetsKind>(storage);
  prepare<storage::PowerSnippetsKind>(storage);
  prepare<storage::UnprotectedPasswordsKind>(storage);
  prepare<storage::TemplatesKind>(storage);
}

SuggestionSources::SuggestionSources(storage::Storage& storage, storage::VaultState& vault,
                                     const storage::Settings& settings, SnippetsSnapshot snippets)
    : snippets_(std::move(snippets)),
      genius_(or_none(storage.read_lock_genius_snippets())),
      unprotected_(or_none(storage.read_lock_unprotected_passwords())),
      templates_(or_none(storage.read_lock_templates())) {
  // Unless both settings are on, the power snippet store is not read at all and power_ stays null.
  if (settings.power_user_enabled && settings.power_snippets_enabled) {
    power_ = or_none(storage.read_lock_power_snippets());
  }
  if (settings.show_vault_in_intelli_sense && vault.is_vault_unlocked()) {
    vault_ = vault.vault_entries_snapshot();
  }
}

SearchCollections SuggestionSources::collections(bool passwords_by_prefix) const {
  SearchCollections c{
      .snippets = source_of<storage::SnippetsKind>(snippets_),
      .genius_snippets = source_of<storage::GeniusSnippetsKind>(genius_),
      .power_snippets = source_of<storage::PowerSnippetsKind>(power_),
      .vault_entries = {.records = vault_},
      .unprotected_passwords = source_of<storage::UnprotectedPasswordsKind>(unprotected_),
      .templates = source_of<storage::TemplatesKind>(templates_),
  };
  // Set on these two collections alone; the other four are left as their sources made them.
  c.vault_entries.prefix_only = passwords_by_prefix;
  c.unprotected_passwords.prefix_only = passwords_by_prefix;
  return c;
}

std::span<const storage::Snippet> SuggestionSources::snippets() const {
  return list_of<storage::SnippetsKind>(snippets_);
}
std::span<const storage::GeniusSnippet> SuggestionSources::genius_snippets() const {
  return list_of<storage::GeniusSnippetsKind>(genius_);
}
std::span<const storage::PowerSnippet> SuggestionSources::power_snippets() const {
  return list_of<storage::PowerSnippetsKind>(power_);
}
std::span<const storage::UnprotectedPassword> SuggestionSources::unprotected_passwords() const {
  return list_of<storage::UnprotectedPasswordsKind>(unprotected_);
}
std::span<const storage::Template> SuggestionSources::templates() const {
  return list_of<storage::TemplatesKind>(templates_);
}

}  // namespace quillet::keyboard
