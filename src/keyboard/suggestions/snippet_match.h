// One suggestion of the search: an entry of any kind as the popup and the
// matching command show it. Passwords never enter a match.
//
// JSON form: the keys in the order of the fields; `title`, `content`,
// `template` and `username` are left out when absent, `tags` is always
// written.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/record.h"

namespace quillet::keyboard {

struct SnippetMatch {
  std::string id;
  std::string name;
  std::string abbreviation;  // as stored, not lower-cased
  std::optional<std::string> title{};
  std::optional<std::string> content{};        // a snippet's text or a template's preview
  std::optional<std::string> template_text{};  // a genius snippet's template
  std::string type;  // "text", "genius", "power", "vault", "unprotected_password", "template"
  std::vector<std::string> tags;
  std::optional<std::string> username{};

  static auto describe() {
    using namespace core::fields;
    using M = SnippetMatch;
    return record<M>("SnippetMatch", field("id", &M::id), field("name", &M::name),
                     field("abbreviation", &M::abbreviation), optional("title", &M::title),
                     optional("content", &M::content), optional("template", &M::template_text),
                     field("type", &M::type), field("tags", &M::tags),
                     optional("username", &M::username));
  }
  friend bool operator==(const SnippetMatch&, const SnippetMatch&) = default;
};

// A list of matches as a JSON array.
nlohmann::ordered_json serialize_snippet_matches(std::span<const SnippetMatch> matches);

}  // namespace quillet::keyboard
