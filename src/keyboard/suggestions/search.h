// The suggestion search: a query (as a rule the word being typed) against the
// entries of every kind, giving the best matches first.
//
// An entry matches when the lower-cased query occurs in its lower-cased
// abbreviation or name text (full Unicode lower-casing, independent of the
// user's locale). Matches are ranked by: abbreviation equal to the query,
// abbreviation beginning with it, abbreviation holding it, name text holding
// it, higher use count; ties keep the order of the collections (snippets,
// genius snippets, power snippets, vault entries, unprotected passwords,
// templates) and of the entries within each. At most `max_count` matches are
// returned; an empty query gives none.
//
// The search reads only what it is given. A collection taken from a store
// snapshot carries the snapshot's cached keys (`indexed_source`), so only the
// query is lower-cased per search; a plain list is lower-cased on each call.
// Matches are built only for the entries that are kept.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "keyboard/suggestions/search_keys.h"
#include "keyboard/suggestions/snippet_match.h"
#include "storage/store_snapshot.h"

namespace quillet::keyboard {

// One collection: its entries and, when they come from a store snapshot, the
// snapshot's keys for exactly these entries. With `prefix_only`, only the
// entries whose abbreviation begins with the query take part.
template <class Record>
struct SearchSource {
  std::span<const Record> records{};
  const SearchKeys* keys = nullptr;
  bool prefix_only = false;
};

struct SearchCollections {
  SearchSource<storage::Snippet> snippets{};
  SearchSource<storage::GeniusSnippet> genius_snippets{};
  SearchSource<storage::PowerSnippet> power_snippets{};
  SearchSource<storage::VaultEntry> vault_entries{};
  SearchSource<storage::UnprotectedPassword> unprotected_passwords{};
  SearchSource<storage::Template> templates{};
};

std::vector<SnippetMatch> search_matches(std::string_view query,
                                         const SearchCollections& collections,
                                         std::uint64_t max_count);

// The search keys of a store kind's list (`Kind`, see storage/store.h), and
// whether the keys of one list serve another.
template <class Kind>
SearchKeys build_search_keys(const typename Kind::Root& root) {
  using Record = typename std::remove_cvref_t<decltype(root.*Kind::list)>::value_type;
  return SearchKeys::build(std::span<const Record>(root.*Kind::list));
}
template <class Kind>
bool search_keys_alike(const typename Kind::Root& next, const typename Kind::Root& replaced) {
  using Record = typename std::remove_cvref_t<decltype(next.*Kind::list)>::value_type;
  return SearchKeys::describes_alike(std::span<const Record>(next.*Kind::list),
                                     std::span<const Record>(replaced.*Kind::list));
}

// The whole list of a store snapshot with the snapshot's search keys: those
// prepared when it was published (see prepare_search_keys in
// suggestion_sources.h), else built on first use and shared by every later
// search of the same snapshot. The snapshot must outlive the search.
template <class Kind>
auto indexed_source(const storage::StoreSnapshot<typename Kind::Root>& snapshot) {
  const auto& list = snapshot.root().*Kind::list;
  using Record = typename std::remove_cvref_t<decltype(list)>::value_type;
  const SearchKeys& keys = snapshot.template index<SearchKeys>(build_search_keys<Kind>);
  return SearchSource<Record>{std::span<const Record>(list), &keys};
}

}  // namespace quillet::keyboard
