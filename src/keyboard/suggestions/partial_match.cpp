/*
 * Turns the word at the end of the typed buffer into the firing of one stored entry. partial_match
 * takes a settings snapshot, cuts the last word from the buffer, searches for its single best
 * match and hands that to fire, which finds the full record by type and id and calls the engine
 * method for its kind. Each path that fires nothing ends in no_match, where the popup's visibility
 * decides whether the key is swallowed.
 */
#include "keyboard/suggestions/partial_match.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "keyboard/hook/typed_buffer.h"
#include "keyboard/suggestions/search.h"
#include "keyboard/suggestions/suggestion_sources.h"

namespace quillet::keyboard {
namespace {

void log_line(std::string_view message) {
  core::log_debug(core::LogTag::partial_match, message);
}

// Gives a pointer into the span's own storage, so it is good only as long as the collection is;
// null when no id fits, and the first record when several do.
template <class Record>
const Record* find_by_id(std::span<const Record> records, std::string_view id) {
  const auto found =
      std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
  return found == records.end() ? nullptr : &*found;
}

// Fires the entry the match names; false when its collection has no entry
// with that id.
bool fire(TypingEngine& engine, const SuggestionSources& sources, const SnippetMatch& match,
          std::size_t n) {
  // These strings must agree with the types the search writes into its matches: an unknown one
  // fires nothing and ends as if there had been no match.
  const std::string_view type = match.type;
  if (type == "genius") {
    if (auto* entry = find_by_id(sources.genius_snippets(), match.id)) {
      engine.fire_genius_snippet(*entry, n);
      return true;
    }
  } else if (type == "unprotected_password") {
    if (auto* entry = find_by_id(sources.unprotected_passwords(), match.id)) {
      engine.fire_unprotected_password(*entry, n);
      return true;
    }
  } else if (type == "vault") {
    if (auto* entry = find_by_id(sources.vault_entries(), match.id)) {
      engine.fire_vault_entry(*entry, n);
      return true;
    }
  } else if (type == "power") {
    if (auto* entry = find_by_id(sources.power_snippets(), match.id)) {
      engine.fire_power_snippet(*entry, n);
      return true;
    }
  } else if (type == "template") {
    if (auto* entry = find_by_id(sources.templates(), match.id)) {
      engine.fire_template(*entry, n);
      return true;
    }
  } else if (type == "text") {
    if (auto* entry = find_by_id(sources.snippets(), match.id)) {
      engine.fire_snippet(*entry, n);
      return true;
    }
  }
  return false;
}

bool no_match(SuggestionPopup& popup) {
  TypingEngine& engine = popup.engine();
  if (engine.flags().popup_visible->load()) {
    popup.start_confirm_popup_selection();
    return true;
  }
  engine.buffer().clear_typed_buffer();
  return false;
}

}  // namespace

bool partial_match(SuggestionPopup& popup) {
  TypingEngine& engine = popup.engine();
  const SuggestionServices& services = popup.services();
  auto snapshot = services.storage.read_lock_snippets();
  if (!snapshot) return no_match(popup);
  const storage::Settings& settings = (*snapshot)->root().settings;
  const std::string typed = engine.buffer().read_typed_buffer();
  const TypedEnd end = typed_end(typed);
  if (end.word.empty()) return no_match(popup);

  // The snapshot is moved from here on and must not be read again through `snapshot`. The search
  // and the lookup in fire both go through this one object, which therefore has to live until the
  // entry has fired.
  const SuggestionSources sources(services.storage, services.vault, settings, std::move(*snapshot));
  const auto passwords = sources.unprotected_passwords();
  log_line("Unprotected passwords in the search: " + std::to_string(passwords.size()));
  for (const storage::UnprotectedPassword& p : passwords) {
    log_line("  - id=" + p.id + ", abbrev='" + p.abbreviation +
             "', disabled=" + (p.disabled ? "true" : "false"));
  }
  // The limit of 1 makes the front element the only match.
  const std::vector<SnippetMatch> matches =
      search_matches(end.word, sources.collections(/*passwords_by_prefix=*/true), 1);
  log_line("matches found: " + std::to_string(matches.size()));
  if (matches.empty()) {
    log_line("No matches found, returning false");
    return no_match(popup);
  }
  const SnippetMatch& top = matches.front();
  log_line("top_match: id='" + top.id + "', type='" + top.type + "', abbrev='" + top.abbreviation +
           "'");
  // The trailing white space stands between the word and the cursor, so it has to be erased too:
  // "abc" followed by two spaces gives 3 + 2 = 5.
  const std::size_t n = char_count(end.word) + end.trailing;
  if (!fire(engine, sources, top, n)) return no_match(popup);
  return true;
}

}  // namespace quillet::keyboard
