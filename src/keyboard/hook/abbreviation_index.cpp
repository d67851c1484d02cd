/*
 * Builds a sorted index over one list of abbreviations and answers exact, suffix and extension
 * lookups by binary search. The abbreviations lie end to end in one string, entries refer to them
 * by offset and length, and sorted_ orders the entries by index. Nothing changes after
 * construction, which is why lookups can hand out pointers to entries; those last only as long as
 * the index.
 */
#include "keyboard/hook/abbreviation_index.h"

#include <algorithm>
#include <unordered_map>

namespace quillet::keyboard {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx: 0xA9 & 0xC0 is 0x80, while the lead byte 0xC3
// gives 0xC0.
bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

AbbreviationIndex::AbbreviationIndex(const std::vector<Description>& descriptions) {
  std::size_t letters = 0;
  std::size_t count = 0;
  for (const Description& d : descriptions) {
    if (d.abbreviation.empty()) continue;
    letters += d.abbreviation.size();
    ++count;
  }
  text_.reserve(letters);
  entries_.reserve(count);
  std::unordered_map<std::string_view, std::uint32_t> first_of_id;
  first_of_id.reserve(count);
  for (std::uint32_t i = 0; i < descriptions.size(); ++i) {
    const Description& d = descriptions[i];
    if (d.abbreviation.empty()) continue;
    // try_emplace keeps the first position stored for an id: if positions 0 and 2 share an id,
    // both get group 0. The map's keys are views into the descriptions, so it must not outlive
    // this constructor.
    const std::uint32_t group = first_of_id.try_emplace(d.id, i).first->second;
    entries_.push_back({.position = i,
                        .id_group = group,
                        .text = static_cast<std::uint32_t>(text_.size()),
                        .length = static_cast<std::uint32_t>(d.abbreviation.size()),
                        .disabled = d.disabled,
                        .has_shortcut = d.has_shortcut});
    text_ += d.abbreviation;
    // The bitset ends at kMaxLength, and setting a bit beyond it would throw. Longer abbreviations
    // stay in the sorted order, so first_with still finds them.
    if (d.abbreviation.size() <= kMaxLength) lengths_.set(d.abbreviation.size());
  }
  sorted_.resize(entries_.size());
  for (std::uint32_t i = 0; i < sorted_.size(); ++i) sorted_[i] = i;
  // Entries are in store order, so among equal abbreviations the lower index
  // is the earlier entry.
  std::sort(sorted_.begin(), sorted_.end(), [this](std::uint32_t a, std::uint32_t b) {
    const std::string_view x = abbreviation(entries_[a]);
    const std::string_view y = abbreviation(entries_[b]);
    return x < y || (x == y && a < b);
  });
}

std::vector<std::uint32_t>::const_iterator AbbreviationIndex::lower(
    std::string_view abbreviation) const {
  return std::lower_bound(sorted_.begin(), sorted_.end(), abbreviation,
                          [this](std::uint32_t entry, std::string_view value) {
                            return this->abbreviation(entries_[entry]) < value;
                          });
}

// Extensions sort directly behind the abbreviation itself, as in "br", "brb", "brc", "bs", so
// any_extension can stop at the first entry without the prefix.
std::vector<std::uint32_t>::const_iterator AbbreviationIndex::after(
    std::string_view abbreviation) const {
  return std::upper_bound(sorted_.begin(), sorted_.end(), abbreviation,
                          [this](std::string_view value, std::uint32_t entry) {
                            return value < this->abbreviation(entries_[entry]);
                          });
}

void AbbreviationIndex::suffix_hits(std::string_view text, std::vector<const Entry*>& out) const {
  const std::size_t first = out.size();
  for (std::size_t start = 0; start < text.size(); ++start) {
    const std::size_t length = text.size() - start;
    // Lengths that no abbreviation has cost no search: with only length 3 in use, "say brb" is
    // searched once, at start 4. A suffix that begins inside a character is skipped.
    if (length > kMaxLength || !lengths_.test(length) || is_continuation(text[start])) continue;
    const std::string_view suffix = text.substr(start);
    for (auto it = lower(suffix); it != sorted_.end() && abbreviation(entries_[*it]) == suffix;
         ++it) {
      out.push_back(&entries_[*it]);
    }
  }
  // Hits arrive longest suffix first, so they are put back into store order. What the caller
  // already had in `out` keeps its place.
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
            [](const Entry* a, const Entry* b) { return a->position < b->position; });
}

const AbbreviationIndex::Entry* AbbreviationIndex::first_with(std::string_view abbreviation) const {
  const auto it = lower(abbreviation);
  // The lower bound may be a different, greater abbreviation, or the end. On equality it is the
  // earliest entry, since ties are sorted by store order.
  if (it == sorted_.end() || this->abbreviation(entries_[*it]) != abbreviation) return nullptr;
  return &entries_[*it];
}

}  // namespace quillet::keyboard
