// The lower-cased abbreviations and name texts of one list of entries, as the
// suggestion search tests them, built once per published store snapshot.
//
// Only the entries that take part in the search are kept, each with its
// position in the list. The keys of all entries lie one after another in one
// text, every key followed by a separator byte (0xFF, which well-formed UTF-8
// never holds), so a search can run over the whole text at once.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/search_kinds.h"

namespace quillet::keyboard {

class SearchKeys {
 public:
  static constexpr char kSeparator = '\xFF';

  // One entry's keys: the abbreviation runs from `abbreviation` to the
  // separator before `name`, the name text from `name` to the separator
  // before `end`; the next entry's keys begin at `end`.
  struct Entry {
    std::size_t position;
    std::size_t abbreviation;
    std::size_t name;
    std::size_t end;
  };

  template <class Record>
  static SearchKeys build(std::span<const Record> records) {
    SearchKeys keys;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (searchable(records[i])) keys.add(i, records[i].abbreviation, name_text(records[i]));
    }
    return keys;
  }

  const std::vector<Entry>& entries() const { return entries_; }
  const std::string& text() const { return text_; }
  std::string_view abbreviation(const Entry& entry) const {
    return std::string_view(text_).substr(entry.abbreviation, entry.name - 1 - entry.abbreviation);
  }
  std::string_view name(const Entry& entry) const {
    return std::string_view(text_).substr(entry.name, entry.end - 1 - entry.name);
  }

 private:
  void add(std::size_t position, std::string_view abbreviation, std::string_view name);

  std::string text_;
  std::vector<Entry> entries_;
};

}  // namespace quillet::keyboard
