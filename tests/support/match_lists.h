// Entry lists for the exact match, the match run on them through published
// snapshots (the engine's indexed road), and a plain reference of the rules
// that scans the lists as the rules read, for checking the two against each
// other (tests and the keystroke benchmark).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "keyboard/hook/exact_match.h"
#include "storage/storage.h"
#include "storage/vault_records.h"

namespace quillet::testing_support {

struct MatchLists {
  std::vector<storage::GeniusSnippet> genius{};
  std::vector<storage::UnprotectedPassword> unprotected{};
  std::vector<storage::PowerSnippet> power{};
  std::vector<storage::Template> templates{};  // disabled ones included
  std::vector<storage::Snippet> snippets{};
  std::vector<storage::VaultEntry> vault{};
  bool vault_unlocked = false;
  bool power_snippets_on = true;
};

// The lists as published snapshots (each built once; their indexes are built
// on the first match).
class MatchSnapshots {
 public:
  explicit MatchSnapshots(const MatchLists& lists);

  std::optional<keyboard::ExactMatch> match(std::string_view typed, bool while_typing) const;

 private:
  const MatchLists& lists_;
  storage::StoreSnapshot<storage::GeniusSnippetData> genius_;
  storage::StoreSnapshot<storage::UnprotectedPasswordData> unprotected_;
  storage::StoreSnapshot<storage::PowerSnippetData> power_;
  storage::StoreSnapshot<storage::TemplateData> templates_;
  storage::StoreSnapshot<storage::SnippetData> snippets_;
};

// The rules as written, scanning the lists (empty abbreviations never match).
std::optional<keyboard::ExactMatch> reference_exact_match(const MatchLists& lists,
                                                          std::string_view typed,
                                                          bool while_typing);

}  // namespace quillet::testing_support
