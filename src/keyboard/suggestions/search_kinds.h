// What each entry kind gives the suggestion search: whether an entry takes
// part, the name text that is tested beside its abbreviation, and the match
// it becomes.
//
// Disabled entries of every kind stay out, and so do power snippets that have
// a shortcut (even an empty one); vault entries have no disabled flag and
// always take part. Genius and power snippets are named by their title, else
// by their abbreviation. Passwords never reach a match.
#pragma once

#include <string_view>

#include "keyboard/suggestions/snippet_match.h"
#include "storage/genius_snippet.h"
#include "storage/power_snippet.h"
#include "storage/snippet.h"
#include "storage/template.h"
#include "storage/unprotected_password.h"
#include "storage/vault_records.h"

namespace quillet::keyboard {

bool searchable(const storage::Snippet& entry);
bool searchable(const storage::GeniusSnippet& entry);
bool searchable(const storage::PowerSnippet& entry);
bool searchable(const storage::VaultEntry& entry);
bool searchable(const storage::UnprotectedPassword& entry);
bool searchable(const storage::Template& entry);

std::string_view name_text(const storage::Snippet& entry);
std::string_view name_text(const storage::GeniusSnippet& entry);
std::string_view name_text(const storage::PowerSnippet& entry);
std::string_view name_text(const storage::VaultEntry& entry);
std::string_view name_text(const storage::UnprotectedPassword& entry);
std::string_view name_text(const storage::Template& entry);

// A template's content is the preview of its clipboard data, which is built
// here; callers build matches only for the entries they keep.
SnippetMatch to_match(const storage::Snippet& entry);
SnippetMatch to_match(const storage::GeniusSnippet& entry);
SnippetMatch to_match(const storage::PowerSnippet& entry);
SnippetMatch to_match(const storage::VaultEntry& entry);
SnippetMatch to_match(const storage::UnprotectedPassword& entry);
SnippetMatch to_match(const storage::Template& entry);

}  // namespace quillet::keyboard
