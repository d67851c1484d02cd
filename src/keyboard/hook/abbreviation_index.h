// The abbreviations of one entry list, indexed once per published snapshot so
// that the exact match costs what the typed text costs, not what the store
// holds:
// - every entry whose abbreviation is a suffix of a text, found by looking up
//   each suffix of the text whose length some abbreviation has;
// - the entries whose abbreviation strictly extends a given one, a range of the
//   abbreviations in sorted order;
// - the first entry with a given abbreviation.
// Entries with an empty abbreviation are left out: they never match.
//
// The index holds its own copy of the abbreviations and tells entries of one
// id by a number, so it points into no list: a snapshot whose list describes
// alike (`describes_alike`: the same abbreviations, ids, disabled flags and
// shortcuts at the same places) can carry the index of the one before it.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::keyboard {

class AbbreviationIndex {
 public:
  // What the matching rules need of one record.
  struct Description {
    std::string_view abbreviation;
    std::string_view id;
    bool disabled = false;
    bool has_shortcut = false;  // power snippets: a shortcut that is present and not empty

    bool operator==(const Description&) const = default;
  };

  struct Entry {
    std::uint32_t position = 0;  // in the store's list
    // The same for entries of the same id: the first such entry's position.
    std::uint32_t id_group = 0;
    std::uint32_t text = 0;  // where its abbreviation lies in the index's text
    std::uint32_t length = 0;
    bool disabled = false;
    bool has_shortcut = false;
  };

  AbbreviationIndex() = default;
  AbbreviationIndex(AbbreviationIndex&&) = default;
  AbbreviationIndex(const AbbreviationIndex&) = delete;
  AbbreviationIndex& operator=(const AbbreviationIndex&) = delete;

  // The index of `records` in store order, as `describe` sees each one.
  template <class Record, class Describe>
  static AbbreviationIndex of(const std::vector<Record>& records, Describe describe) {
    std::vector<Description> descriptions;
    descriptions.reserve(records.size());
    for (const Record& record : records) descriptions.push_back(describe(record));
    return AbbreviationIndex(descriptions);
  }

  // Whether the index of one list serves the other.
  template <class Record, class Describe>
  static bool describes_alike(const std::vector<Record>& a, const std::vector<Record>& b,
                              Describe describe) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!(describe(a[i]) == describe(b[i]))) return false;
    }
    return true;
  }

  std::string_view abbreviation(const Entry& entry) const {
    return std::string_view(text_).substr(entry.text, entry.length);
  }

  // Appends the entries whose abbreviation `text` ends with, in store order.
  void suffix_hits(std::string_view text, std::vector<const Entry*>& out) const;
  // Whether an entry whose abbreviation starts with `abbreviation` and is
  // longer satisfies `accept`; stops at the first one that does.
  template <class Accept>
  bool any_extension(std::string_view abbreviation, Accept accept) const {
    for (auto it = after(abbreviation);
         it != sorted_.end() && this->abbreviation(entries_[*it]).starts_with(abbreviation); ++it) {
      if (accept(entries_[*it])) return true;
    }
    return false;
  }
  // The first entry in store order with exactly this abbreviation.
  const Entry* first_with(std::string_view abbreviation) const;
  std::size_t size() const { return entries_.size(); }

 private:
  explicit AbbreviationIndex(const std::vector<Description>& descriptions);

  // The first sorted entry whose abbreviation is not less than (`lower`), or
  // greater than (`after`), `abbreviation`.
  std::vector<std::uint32_t>::const_iterator lower(std::string_view abbreviation) const;
  std::vector<std::uint32_t>::const_iterator after(std::string_view abbreviation) const;

  // Typed text is at most this long, so longer abbreviations never end it.
  static constexpr std::size_t kMaxLength = 128;

  std::string text_;
  std::vector<Entry> entries_;
  // The entries by abbreviation, then store position.
  std::vector<std::uint32_t> sorted_;
  std::bitset<kMaxLength + 1> lengths_;
};

}  // namespace quillet::keyboard
