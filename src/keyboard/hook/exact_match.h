// The exact abbreviation match: does the typed text end with the abbreviation
// of an entry, and which one fires. Six kinds are tried in order, and the first
// that finds an entry decides:
//   1. genius snippets, 4. power snippets (only with the power-user and
//      power-snippet settings on, and only those without a shortcut),
//   5. enabled templates: the text ends with the abbreviation at a word
//      boundary, and no entry of the kind has a longer abbreviation the text
//      also ends with; while typing, a template whose abbreviation another
//      template's extends holds the whole match back;
//   6. snippets: the same over a working list from which passed-over snippets
//      leave by id, disabled snippets still counting;
//   2. unprotected passwords and 3. vault entries: the last word equals the
//      abbreviation (a disabled unprotected password ends its stage).
// Comparisons are exact and case-sensitive; an empty abbreviation never
// matches. The erase count is the abbreviation's (or the word's) length in
// characters plus the white space typed after it.
//
// The lists come from the stores' published snapshots; each snapshot carries
// its abbreviation index, so a match costs what the typed text costs. Once
// `prepare_exact_match` has run, every snapshot the stores publish has its
// index made on the publishing thread before any reader sees it (or carried
// over from the one before, when the change left the abbreviations as they
// were); the match itself then builds nothing. A snapshot made otherwise has
// its index built on the first match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "storage/storage.h"
#include "storage/vault_records.h"

namespace quillet::keyboard {

enum class EntryKind { genius, unprotected_password, vault_entry, power, template_entry, snippet };

struct MatchSources {
  std::string_view typed;
  // After a typed character with expand-on-type on: the prefix holds apply.
  bool while_typing = false;
  // powerUserEnabled and powerSnippetsEnabled are both on.
  bool power_snippets_on = false;
  // Each list's snapshot; nothing when its store cannot be read.
  const storage::Storage::GeniusSnippetStore::Snapshot* genius = nullptr;
  const storage::Storage::UnprotectedPasswordStore::Snapshot* unprotected = nullptr;
  const storage::Storage::PowerSnippetStore::Snapshot* power = nullptr;
  const storage::Storage::TemplateStore::Snapshot* templates = nullptr;
  const storage::Storage::SnippetStore::Snapshot* snippets = nullptr;
  // The vault stage, given the last word: the first vault entry with that
  // abbreviation while the vault is unlocked. Empty: no vault stage.
  std::function<std::optional<storage::VaultEntry>(std::string_view word)> vault{};
};

struct ExactMatch {
  EntryKind kind = EntryKind::snippet;
  // The entry's place in its list (not used for vault entries).
  std::uint32_t position = 0;
  std::size_t chars_to_delete = 0;
  std::optional<storage::VaultEntry> vault_entry{};
};

std::optional<ExactMatch> find_exact_match(const MatchSources& sources);

// Registers the abbreviation index with every store whose entries the match
// reads; loads no store.
void prepare_exact_match(storage::Storage& storage);

}  // namespace quillet::keyboard
