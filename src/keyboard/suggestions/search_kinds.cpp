/*
 * Overload sets that let generic code treat six kinds of stored record alike: a filter, a name to
 * test and a conversion to a match, chosen at compile time by the argument's type. The filters and
 * name functions copy no text, so they suit a pass over a whole list, while a conversion copies
 * strings. Every conversion fills the common fields through one helper and then adds the optional
 * fields its kind has.
 */
#include "keyboard/suggestions/search_kinds.h"

#include "clipboard/clipboard_preview.h"

namespace quillet::keyboard {

namespace {

// The view points into whichever argument was chosen, so both strings must outlive it; a temporary
// would leave it dangling. Only an absent title falls back to the abbreviation: a title that is
// present but empty gives an empty name.
std::string_view title_or_abbreviation(const std::optional<std::string>& title,
                                       const std::string& abbreviation) {
  return title ? std::string_view(*title) : std::string_view(abbreviation);
}

// The optional fields stay unset here, which keeps them out of the JSON unless the calling
// conversion fills them.
SnippetMatch base_match(const std::string& id, std::string_view name,
                        const std::string& abbreviation, const char* type,
                        const std::vector<std::string>& tags) {
  SnippetMatch match;
  match.id = id;
  match.name = std::string(name);
  match.abbreviation = abbreviation;
  match.type = type;
  match.tags = tags;
  return match;
}

}  // namespace

bool searchable(const storage::Snippet& entry) {
  return !entry.disabled;
}
bool searchable(const storage::GeniusSnippet& entry) {
  return !entry.disabled;
}
bool searchable(const storage::PowerSnippet& entry) {
  return !entry.disabled && !entry.shortcut;
}
bool searchable(const storage::VaultEntry&) {
  return true;
}
bool searchable(const storage::UnprotectedPassword& entry) {
  return !entry.disabled;
}
bool searchable(const storage::Template& entry) {
  return !entry.disabled;
}

std::string_view name_text(const storage::Snippet& entry) {
  return entry.name;
}
std::string_view name_text(const storage::GeniusSnippet& entry) {
  return title_or_abbreviation(entry.title, entry.abbreviation);
}
std::string_view name_text(const storage::PowerSnippet& entry) {
  return title_or_abbreviation(entry.title, entry.abbreviation);
}
std::string_view name_text(const storage::VaultEntry& entry) {
  return entry.name;
}
std::string_view name_text(const storage::UnprotectedPassword& entry) {
  return entry.name;
}
std::string_view name_text(const storage::Template& entry) {
  return entry.name;
}

SnippetMatch to_match(const storage::Snippet& entry) {
  SnippetMatch match = base_match(entry.id, entry.name, entry.abbreviation, "text", entry.tags);
  match.title = entry.title;
  match.content = entry.content;
  return match;
}

SnippetMatch to_match(const storage::GeniusSnippet& entry) {
  SnippetMatch match =
      base_match(entry.id, name_text(entry), entry.abbreviation, "genius", entry.tags);
  // The name may be the abbreviation standing in, so the title is carried separately and stays
  // absent when the entry has none.
  match.title = entry.title;
  match.template_text = entry.template_text;
  return match;
}

SnippetMatch to_match(const storage::PowerSnippet& entry) {
  SnippetMatch match =
      base_match(entry.id, name_text(entry), entry.abbreviation, "power", entry.tags);
  match.title = entry.title;
  return match;
}

SnippetMatch to_match(const storage::VaultEntry& entry) {
  SnippetMatch match = base_match(entry.id, entry.name, entry.abbreviation, "vault", entry.tags);
  match.username = entry.username;
  return match;
}

SnippetMatch to_match(const storage::UnprotectedPassword& entry) {
  SnippetMatch match =
      base_match(entry.id, entry.name, entry.abbreviation, "unprotected_password", entry.tags);
  match.username = entry.username;
  return match;
}

SnippetMatch to_match(const storage::Template& entry) {
  SnippetMatch match = base_match(entry.id, entry.name, entry.abbreviation, "template", entry.tags);
  match.content = clipboard::clipboard_preview(entry.clipboard_data);
  return match;
}

}  // namespace quillet::keyboard
