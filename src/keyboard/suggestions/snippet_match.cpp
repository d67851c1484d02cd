/*
 * Turns a list of matches into a JSON array in the same order; no matches give an empty array, not
 * null.
 */
#include "keyboard/suggestions/snippet_match.h"

namespace quillet::keyboard {

nlohmann::ordered_json serialize_snippet_matches(std::span<const SnippetMatch> matches) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const SnippetMatch& match : matches) list.push_back(core::write_record(match));
  return list;
}

}  // namespace quillet::keyboard
