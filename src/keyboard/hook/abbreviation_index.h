// The abbreviations of one entry list, indexed once per published snapshot so
// that the exact match costs what the typed text costs, not what the store
// holds:
// - every entry whose abbreviation is a suffix of a text, found by looking up
//   each suffix of the text whose length some abbreviation has;
// - the entries whose abbreviation strictly extends a given one, a range of the
//   abbreviations in sorted order;
// - the first entry with a given abbreviation.
// Entries with an empty abbreviation are left out: they never match.
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillet::keyboard {

class AbbreviationIndex {
 public:
  // What the matching rules need of one entry.
  struct Entry {
    std::string_view abbreviation;
    std::string_view id;
    std::uint32_t position = 0;  // in the store's list
    bool disabled = false;
    bool has_shortcut = false;  // power snippets: a shortcut that is present and not empty
  };

  AbbreviationIndex() = default;
  // The entries in store order; their texts must outlive the index (they live
  // in the snapshot that holds it).
  explicit AbbreviationIndex(std::vector<Entry> entries);
  AbbreviationIndex(AbbreviationIndex&&) = default;
  AbbreviationIndex(const AbbreviationIndex&) = delete;
  AbbreviationIndex& operator=(const AbbreviationIndex&) = delete;

  template <class Record, class Describe>
  static AbbreviationIndex of(const std::vector<Record>& records, Describe describe) {
    std::vector<Entry> entries;
    entries.reserve(records.size());
    for (std::uint32_t i = 0; i < records.size(); ++i) {
      Entry entry = describe(records[i]);
      entry.position = i;
      if (!entry.abbreviation.empty()) entries.push_back(entry);
    }
    return AbbreviationIndex(std::move(entries));
  }

  // Appends the entries whose abbreviation `text` ends with, in store order.
  void suffix_hits(std::string_view text, std::vector<const Entry*>& out) const;
  // Whether an entry whose abbreviation starts with `abbreviation` and is
  // longer satisfies `accept`; stops at the first one that does.
  template <class Accept>
  bool any_extension(std::string_view abbreviation, Accept accept) const {
    for (auto it = after(abbreviation);
         it != sorted_.end() && (*it)->abbreviation.starts_with(abbreviation); ++it) {
      if (accept(**it)) return true;
    }
    return false;
  }
  // The first entry in store order with exactly this abbreviation.
  const Entry* first_with(std::string_view abbreviation) const;
  std::size_t size() const { return entries_.size(); }

 private:
  // Where the entries of one abbreviation lie in `sorted_`.
  struct Range {
    std::uint32_t begin = 0;
    std::uint32_t count = 0;
  };

  const Range* find(std::string_view abbreviation) const;
  // The first sorted entry whose abbreviation is greater than `abbreviation`.
  std::vector<const Entry*>::const_iterator after(std::string_view abbreviation) const;

  // Typed text is at most this long, so longer abbreviations never end it.
  static constexpr std::size_t kMaxLength = 128;

  std::vector<Entry> entries_;
  // Entries sorted by abbreviation, then store position.
  std::vector<const Entry*> sorted_;
  std::unordered_map<std::string_view, Range> ranges_;
  std::bitset<kMaxLength + 1> lengths_;
};

}  // namespace quillet::keyboard
