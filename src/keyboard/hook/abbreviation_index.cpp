#include "keyboard/hook/abbreviation_index.h"

#include <algorithm>

namespace quillet::keyboard {
namespace {

bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

AbbreviationIndex::AbbreviationIndex(std::vector<Entry> entries) : entries_(std::move(entries)) {
  sorted_.reserve(entries_.size());
  for (const Entry& entry : entries_) sorted_.push_back(&entry);
  std::stable_sort(sorted_.begin(), sorted_.end(), [](const Entry* a, const Entry* b) {
    return a->abbreviation < b->abbreviation;
  });
  ranges_.reserve(sorted_.size());
  for (std::uint32_t i = 0; i < sorted_.size(); ++i) {
    const std::string_view abbreviation = sorted_[i]->abbreviation;
    auto [range, added] = ranges_.try_emplace(abbreviation, Range{i, 0});
    ++range->second.count;
    if (added && abbreviation.size() <= kMaxLength) lengths_.set(abbreviation.size());
  }
}

const AbbreviationIndex::Range* AbbreviationIndex::find(std::string_view abbreviation) const {
  const auto found = ranges_.find(abbreviation);
  return found == ranges_.end() ? nullptr : &found->second;
}

void AbbreviationIndex::suffix_hits(std::string_view text, std::vector<const Entry*>& out) const {
  const std::size_t first = out.size();
  for (std::size_t start = 0; start < text.size(); ++start) {
    const std::size_t length = text.size() - start;
    if (length > kMaxLength || !lengths_.test(length) || is_continuation(text[start])) continue;
    if (const Range* range = find(text.substr(start))) {
      out.insert(out.end(), sorted_.begin() + range->begin,
                 sorted_.begin() + range->begin + range->count);
    }
  }
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
            [](const Entry* a, const Entry* b) { return a->position < b->position; });
}

std::vector<const AbbreviationIndex::Entry*>::const_iterator AbbreviationIndex::after(
    std::string_view abbreviation) const {
  return std::upper_bound(
      sorted_.begin(), sorted_.end(), abbreviation,
      [](std::string_view value, const Entry* entry) { return value < entry->abbreviation; });
}

const AbbreviationIndex::Entry* AbbreviationIndex::first_with(std::string_view abbreviation) const {
  const Range* range = find(abbreviation);
  return range ? sorted_[range->begin] : nullptr;
}

}  // namespace quillet::keyboard
