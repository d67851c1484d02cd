// The suggestion search written as plainly as it reads: every entry is
// lower-cased on each call, a match is built for every entry that matches,
// the matches are sorted with a stable sort and then cut. The tests compare
// the real search with it; the benchmark measures both.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/unicode.h"
#include "keyboard/suggestions/search.h"

namespace quillet::testing_support {

inline std::vector<keyboard::SnippetMatch> reference_search(
    std::string_view query, const keyboard::SearchCollections& collections,
    std::uint64_t max_count) {
  struct Ranked {
    keyboard::SnippetMatch match;
    bool exact, prefix, in_abbreviation, in_name;
    std::uint32_t use_count;
    auto keys() const { return std::tie(exact, prefix, in_abbreviation, in_name, use_count); }
  };
  if (query.empty()) return {};
  const std::string q = core::to_lower(query);
  std::vector<Ranked> ranked;
  auto add = [&](const auto& source) {
    for (const auto& entry : source.records) {
      if (!keyboard::searchable(entry)) continue;
      const std::string abbreviation = core::to_lower(entry.abbreviation);
      const std::string name = core::to_lower(keyboard::name_text(entry));
      const bool in_abbreviation = abbreviation.find(q) != std::string::npos;
      const bool in_name = name.find(q) != std::string::npos;
      if (!in_abbreviation && !in_name) continue;
      ranked.push_back({keyboard::to_match(entry), abbreviation == q, abbreviation.starts_with(q),
                        in_abbreviation, in_name, entry.use_count});
    }
  };
  add(collections.snippets);
  add(collections.genius_snippets);
  add(collections.power_snippets);
  add(collections.vault_entries);
  add(collections.unprotected_passwords);
  add(collections.templates);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.keys() > b.keys(); });
  std::vector<keyboard::SnippetMatch> matches;
  for (Ranked& r : ranked) {
    if (matches.size() == max_count) break;
    matches.push_back(std::move(r.match));
  }
  return matches;
}

}  // namespace quillet::testing_support
