/*
 * Builds the lower-cased search text of a list, with an offset record, byte sets and pair sets for
 * each entry. SearchKeys::add appends to all four containers together, which keeps the three
 * vectors parallel.
 */
#include "keyboard/suggestions/search_keys.h"

#include <limits>
#include <stdexcept>

#include "core/unicode.h"

namespace quillet::keyboard {

namespace {

constexpr std::size_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

}  // namespace

void AsciiSet::add(std::string_view text) {
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    // The letter 'a' (97) goes to word 1, bit 33; bytes from 128 up are left out.
    if (c < 128) bits_[c >> 6] |= std::uint64_t{1} << (c & 63);
  }
}

void PairSet::add(std::string_view text) {
  for (std::size_t i = 1; i < text.size(); ++i) {
    const auto pair = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i - 1])) << 8 |
                      static_cast<unsigned char>(text[i]);
    // The product wraps at 32 bits and its top six bits pick a bit from 0 to 63. Different pairs
    // can share a bit, so a hit still needs a text search.
    bits_ |= std::uint64_t{1} << ((pair * 2654435761u) >> 26);
  }
}

void SearchKeys::reserve(std::size_t entries, std::size_t letters) {
  text_.reserve(letters);
  entries_.reserve(entries);
  bytes_.reserve(entries);
  pairs_.reserve(entries);
}

void SearchKeys::add(std::size_t position, std::string_view abbreviation, std::string_view name) {
  const std::size_t start = text_.size();
  text_ += core::to_lower(abbreviation);
  // Offsets come from the lowered text, because lower-casing can change a string's byte length.
  const std::size_t name_start = text_.size();
  text_ += core::to_lower(name);
  // Tested before the casts below, which would silently cut larger values.
  if (text_.size() > kMaxOffset || position > kMaxOffset) {
    throw std::length_error("search keys beyond 4 GiB");
  }
  entries_.push_back({static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(start),
                      static_cast<std::uint32_t>(name_start),
                      static_cast<std::uint32_t>(text_.size())});
  const Entry& entry = entries_.back();
  Bytes& bytes = bytes_.emplace_back();
  bytes.abbreviation.add(this->abbreviation(entry));
  bytes.name.add(this->name(entry));
  Pairs& pairs = pairs_.emplace_back();
  pairs.abbreviation.add(this->abbreviation(entry));
  pairs.name.add(this->name(entry));
  // Without the length test an empty abbreviation would take the name's first byte as its own.
  bytes.abbreviation_first = entry.name > entry.abbreviation ? text_[entry.abbreviation] : '\0';
  bytes.abbreviation_single = entry.name - entry.abbreviation == 1;
}

}  // namespace quillet::keyboard
