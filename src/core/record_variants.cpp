/*
 * Finds a variant's index in a name table, either from a parsed value with a worded error or
 * straight from the text with a bare none.
 */
#include "core/record_variants.h"

namespace quillet::core::detail {

Result<std::size_t> read_variant_tag(const json::Value& v, std::span<const std::string_view> names,
                                     bool index_tags, std::string_view expected) {
  if (v.kind() == json::Kind::string) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == v.as_string()) return i;
    }
    return json::unknown_variant(v.as_string(), names);
  }
  if (index_tags && v.kind() == json::Kind::integer && !v.is_negative()) {
    // Compared before the narrowing cast: with two names, 1 is returned and 2 is refused.
    if (v.as_u64() < names.size()) return static_cast<std::size_t>(v.as_u64());
    return json::invalid_value(v, "variant index 0 <= i < " + std::to_string(names.size()));
  }
  return json::invalid_type(v, expected);
}

std::optional<std::size_t> read_variant_name_fast(json::Cursor& c,
                                                  std::span<const std::string_view> names) {
  json::RawString name;
  if (c.peek() != '"' || !c.string(name)) return std::nullopt;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (json::key_equals(name, names[i])) return i;
  }
  // The cursor is not put back here; a tagged union resets to its own mark before reading through
  // the document.
  return std::nullopt;
}

}  // namespace quillet::core::detail
