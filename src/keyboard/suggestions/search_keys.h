// The lower-cased abbreviations and name texts of one list of entries, as the
// suggestion search tests them, built once per published store snapshot.
//
// Only the entries that take part in the search are kept, each with its
// position in the list (its use count is read from the record, so keys made
// for one list serve another that differs only in use counts; see
// `describes_alike`). The keys of all entries lie one after
// another in one text. Beside each entry stand the sets of ASCII bytes and of
// adjacent byte pairs its two keys hold: a key that lacks one of the query's
// ASCII bytes or pairs cannot hold the query and is not searched, and a
// one-letter query, which matches most entries, needs no text search at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/suggestions/search_kinds.h"

namespace quillet::keyboard {

// A set of pairs of adjacent bytes, hashed into 64 bits: a pair that was
// added is always found, one that was not may be.
class PairSet {
 public:
  void add(std::string_view text);
  bool contains(const PairSet& other) const { return (bits_ & other.bits_) == other.bits_; }

 private:
  std::uint64_t bits_ = 0;
};

// A set of ASCII bytes.
class AsciiSet {
 public:
  void add(std::string_view text);
  bool has(unsigned char c) const { return c < 128 && ((bits_[c >> 6] >> (c & 63)) & 1) != 0; }
  bool contains(const AsciiSet& other) const {
    return (bits_[0] & other.bits_[0]) == other.bits_[0] &&
           (bits_[1] & other.bits_[1]) == other.bits_[1];
  }

 private:
  std::uint64_t bits_[2] = {0, 0};
};

class SearchKeys {
 public:
  // One entry's keys: the abbreviation runs from `abbreviation` to `name`,
  // the name text from `name` to `end`; the next entry's keys begin at `end`.
  // Positions and offsets are 32-bit, which keeps the entries small enough
  // for a search to stream through them; `build` refuses (std::length_error)
  // a list whose keys would not fit, far beyond any entry file's size.
  struct Entry {
    std::uint32_t position;
    std::uint32_t abbreviation;
    std::uint32_t name;
    std::uint32_t end;
  };

  // The ASCII bytes of one entry's keys, and its abbreviation's first byte
  // (0 when it is empty) and whether that is all of it.
  struct Bytes {
    AsciiSet abbreviation;
    AsciiSet name;
    char abbreviation_first;
    bool abbreviation_single;
  };

  // The pairs of adjacent bytes of one entry's keys.
  struct Pairs {
    PairSet abbreviation;
    PairSet name;
  };

  // The keys are held in room made for them before (a list of 100,000
  // entries would otherwise keep up to twice their size).
  template <class Record>
  static SearchKeys build(std::span<const Record> records) {
    SearchKeys keys;
    std::size_t entries = 0;
    std::size_t letters = 0;
    for (const Record& record : records) {
      if (!searchable(record)) continue;
      ++entries;
      letters += record.abbreviation.size() + name_text(record).size();
    }
    keys.reserve(entries, letters);
    for (std::size_t i = 0; i < records.size(); ++i) {
      const Record& record = records[i];
      if (searchable(record)) keys.add(i, record.abbreviation, name_text(record));
    }
    return keys;
  }

  // Whether keys made for one list serve the other: the same entries take
  // part, with the same abbreviations and name texts.
  template <class Record>
  static bool describes_alike(std::span<const Record> a, std::span<const Record> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const bool taking_part = searchable(a[i]);
      if (taking_part != searchable(b[i])) return false;
      if (taking_part &&
          (a[i].abbreviation != b[i].abbreviation || name_text(a[i]) != name_text(b[i]))) {
        return false;
      }
    }
    return true;
  }

  const std::vector<Entry>& entries() const { return entries_; }
  // Both parallel to entries().
  const std::vector<Bytes>& bytes() const { return bytes_; }
  const std::vector<Pairs>& pairs() const { return pairs_; }
  const std::string& text() const { return text_; }
  std::string_view abbreviation(const Entry& entry) const {
    return std::string_view(text_).substr(entry.abbreviation, entry.name - entry.abbreviation);
  }
  std::string_view name(const Entry& entry) const {
    return std::string_view(text_).substr(entry.name, entry.end - entry.name);
  }

 private:
  void reserve(std::size_t entries, std::size_t letters);
  void add(std::size_t position, std::string_view abbreviation, std::string_view name);

  std::string text_;
  std::vector<Entry> entries_;
  std::vector<Bytes> bytes_;
  std::vector<Pairs> pairs_;
};

}  // namespace quillet::keyboard
