/*
 * Appends each entry's lower-cased abbreviation and name, both closed by kSeparator, to one shared
 * text and records the offsets where its parts begin and end.
 */
#include "keyboard/search_keys.h"

#include "core/unicode.h"

namespace quillet::keyboard {

void SearchKeys::add(std::size_t position, std::string_view abbreviation, std::string_view name) {
  Entry entry{position, text_.size(), 0, 0};
  text_ += core::to_lower(abbreviation);
  text_ += kSeparator;
  entry.name = text_.size();
  text_ += core::to_lower(name);
  text_ += kSeparator;
  entry.end = text_.size();
  entries_.push_back(entry);
}

}  // namespace quillet::keyboard
