// The entries a suggestion search runs over, taken once from the stores and
// the vault under the settings' conditions, as the popup, the Tab partial
// match and the matching command take them: every snippet, genius snippet and
// unprotected password, the enabled templates, the power snippets only with
// powerUserEnabled and powerSnippetsEnabled on, and the vault entries only
// with showVaultInIntelliSense on and the vault unlocked (asking does not
// count as vault activity). A store that cannot be read gives an empty
// collection. The store snapshots are held, so the search uses their cached
// keys and the records stay valid while the sources live.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "keyboard/suggestions/search.h"
#include "storage/settings.h"
#include "storage/storage.h"
#include "storage/vault_state.h"

namespace quillet::keyboard {

// Registers the search keys with every store the search reads, so that each
// snapshot they publish carries its keys from then on (the search on the
// hook thread, the Tab partial match, then builds nothing); loads no store.
void prepare_search_keys(storage::Storage& storage);

class SuggestionSources {
 public:
  using SnippetsSnapshot = std::shared_ptr<const storage::Storage::SnippetStore::Snapshot>;

  // `snippets` is the snippet store's snapshot the caller read its settings
  // from; none when that store cannot be read.
  SuggestionSources(storage::Storage& storage, storage::VaultState& vault,
                    const storage::Settings& settings, SnippetsSnapshot snippets);

  // The collections for search_matches. With `passwords_by_prefix`, vault
  // entries and unprotected passwords take part only when their abbreviation
  // begins with the query.
  SearchCollections collections(bool passwords_by_prefix = false) const;

  std::span<const storage::Snippet> snippets() const;
  std::span<const storage::GeniusSnippet> genius_snippets() const;
  std::span<const storage::PowerSnippet> power_snippets() const;
  std::span<const storage::VaultEntry> vault_entries() const { return vault_; }
  std::span<const storage::UnprotectedPassword> unprotected_passwords() const;
  std::span<const storage::Template> templates() const;

 private:
  SnippetsSnapshot snippets_;
  std::shared_ptr<const storage::Storage::GeniusSnippetStore::Snapshot> genius_;
  std::shared_ptr<const storage::Storage::PowerSnippetStore::Snapshot> power_;
  std::shared_ptr<const storage::Storage::UnprotectedPasswordStore::Snapshot> unprotected_;
  std::shared_ptr<const storage::Storage::TemplateStore::Snapshot> templates_;
  std::vector<storage::VaultEntry> vault_;
};

}  // namespace quillet::keyboard
