#include "keyboard/suggestions/search.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/unicode.h"

namespace quillet::keyboard {

namespace {

// The four match flags, the more significant one deciding first.
enum Flag : unsigned {
  kInName = 1,
  kInAbbreviation = 2,
  kPrefix = 4,
  kExact = 8,
};

// A match before its match record is built: the ranking keys packed so that a
// larger `rank`, then a smaller `order`, is the better match.
struct Candidate {
  std::uint64_t rank;   // flags << 32 | use count
  std::uint64_t order;  // collection << 56 | position in the collection
};

constexpr unsigned kCollectionShift = 56;
constexpr std::uint64_t kPositionMask = (std::uint64_t{1} << kCollectionShift) - 1;

bool better(const Candidate& a, const Candidate& b) {
  if (a.rank != b.rank) return a.rank > b.rank;
  return a.order < b.order;
}

// The best `limit` candidates offered, as a heap whose front is the worst one
// kept: once full, a candidate costs one comparison with it. The last key
// (collection and position) makes every candidate distinct, so the result is
// the list a stable sort of all matches followed by a cut would give.
class BestCandidates {
 public:
  explicit BestCandidates(std::uint64_t limit) : limit_(limit) {}

  void offer(Candidate candidate) {
    if (kept_.size() < limit_) {
      kept_.push_back(candidate);
      std::push_heap(kept_.begin(), kept_.end(), better);
    } else if (better(candidate, kept_.front())) {
      std::pop_heap(kept_.begin(), kept_.end(), better);
      kept_.back() = candidate;
      std::push_heap(kept_.begin(), kept_.end(), better);
    }
  }

  // Best first.
  std::vector<Candidate> sorted() && {
    std::sort_heap(kept_.begin(), kept_.end(), better);
    return std::move(kept_);
  }

 private:
  std::uint64_t limit_;
  std::vector<Candidate> kept_;
};

unsigned flags_of(std::string_view abbreviation, std::string_view name, std::string_view query) {
  unsigned flags = 0;
  if (const std::size_t at = abbreviation.find(query); at != std::string_view::npos) {
    flags |= kInAbbreviation;
    if (at == 0) flags |= kPrefix;
    if (at == 0 && abbreviation.size() == query.size()) flags |= kExact;
  }
  if (name.find(query) != std::string_view::npos) flags |= kInName;
  return flags;
}

// Calls `visit(entry, flags)` for every entry whose keys hold the query, in
// entry order.
template <class Visit>
void scan(const SearchKeys& keys, std::string_view query, Visit&& visit) {
  const std::vector<SearchKeys::Entry>& entries = keys.entries();
  const std::vector<SearchKeys::Bytes>& bytes = keys.bytes();
  if (query.size() == 1 && static_cast<unsigned char>(query[0]) < 128) {
    // One ASCII letter: the byte sets answer for each entry.
    const auto c = static_cast<unsigned char>(query[0]);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const SearchKeys::Bytes& b = bytes[i];
      unsigned flags = b.name.has(c) ? unsigned{kInName} : 0u;
      if (b.abbreviation.has(c)) {
        flags |= kInAbbreviation;
        if (b.abbreviation_first == query[0]) {
          flags |= kPrefix;
          if (b.abbreviation_single) flags |= kExact;
        }
      }
      if (flags != 0) visit(entries[i], flags);
    }
    return;
  }
  AsciiSet wanted;
  wanted.add(query);
  PairSet wanted_pairs;
  wanted_pairs.add(query);
  const std::vector<SearchKeys::Pairs>& pairs = keys.pairs();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const bool abbreviation =
        bytes[i].abbreviation.contains(wanted) && pairs[i].abbreviation.contains(wanted_pairs);
    const bool name = bytes[i].name.contains(wanted) && pairs[i].name.contains(wanted_pairs);
    if (!abbreviation && !name) continue;
    const unsigned flags =
        flags_of(abbreviation ? keys.abbreviation(entries[i]) : std::string_view(),
                 name ? keys.name(entries[i]) : std::string_view(), query);
    if (flags != 0) visit(entries[i], flags);
  }
}

}  // namespace

std::vector<SnippetMatch> search_matches(std::string_view query,
                                         const SearchCollections& collections,
                                         std::uint64_t max_count) {
  if (query.empty() || max_count == 0) return {};
  const std::string lowered = core::to_lower(query);
  BestCandidates best(max_count);
  std::uint64_t collection = 0;
  auto search_in = [&](const auto& source) {
    std::optional<SearchKeys> built;
    const SearchKeys* keys = source.keys;
    if (keys == nullptr) keys = &built.emplace(SearchKeys::build(source.records));
    const std::uint64_t tag = collection++ << kCollectionShift;
    scan(*keys, lowered, [&](const SearchKeys::Entry& entry, unsigned flags) {
      if (source.prefix_only && (flags & kPrefix) == 0) return;
      best.offer({std::uint64_t{flags} << 32 | source.records[entry.position].use_count,
                  tag | entry.position});
    });
  };
  search_in(collections.snippets);
  search_in(collections.genius_snippets);
  search_in(collections.power_snippets);
  search_in(collections.vault_entries);
  search_in(collections.unprotected_passwords);
  search_in(collections.templates);

  std::vector<SnippetMatch> matches;
  for (const Candidate& kept : std::move(best).sorted()) {
    const std::size_t at = kept.order & kPositionMask;
    switch (kept.order >> kCollectionShift) {
      case 0:
        matches.push_back(to_match(collections.snippets.records[at]));
        break;
      case 1:
        matches.push_back(to_match(collections.genius_snippets.records[at]));
        break;
      case 2:
        matches.push_back(to_match(collections.power_snippets.records[at]));
        break;
      case 3:
        matches.push_back(to_match(collections.vault_entries.records[at]));
        break;
      case 4:
        matches.push_back(to_match(collections.unprotected_passwords.records[at]));
        break;
      default:
        matches.push_back(to_match(collections.templates.records[at]));
        break;
    }
  }
  return matches;
}

}  // namespace quillet::keyboard
