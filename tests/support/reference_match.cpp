/*
 * Finds the entry that a typed text fires by plain scanning, and runs the same lists through
 * keyboard::find_exact_match, so that the two answers can be compared. The reference tries genius
 * snippets, unprotected passwords, vault entries, power snippets, templates and snippets in this
 * order; the first kind that fires wins, and a held one ends the search without a match.
 * MatchSnapshots keeps a reference to the lists it was built from, so they must outlive it.
 */
#include <algorithm>
#include <string>

#include "core/unicode.h"
#include "support/match_lists.h"

namespace quillet::testing_support {
namespace {

using keyboard::EntryKind;
using keyboard::ExactMatch;

// Lengths and positions in the rules below count Unicode scalars, not bytes: a two-byte letter is
// one position. Decoding ends where scalar_at gives nothing.
std::u32string decode(std::string_view text) {
  std::u32string out;
  std::size_t pos = 0;
  while (auto c = core::scalar_at(text, pos)) {
    out += c->value;
    pos += c->length;
  }
  return out;
}

// An empty suffix is refused here, which is what keeps entries without an abbreviation from
// matching.
bool ends_with(const std::u32string& text, const std::u32string& suffix) {
  return !suffix.empty() && text.size() >= suffix.size() &&
         std::equal(suffix.rbegin(), suffix.rend(), text.rbegin());
}

bool starts_longer(const std::u32string& text, const std::u32string& prefix) {
  return text.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

// The text must end with the abbreviation, or the subtraction would wrap around. For "btw", the
// text "xbtw" gives start 1 with a letter before it, so there is no boundary; "btw" alone gives
// start 0 and passes.
bool boundary(const std::u32string& text, const std::u32string& abbreviation) {
  const std::size_t start = text.size() - abbreviation.size();
  return start == 0 || !core::is_word_char(text[start - 1]);
}

struct Item {
  std::u32string abbreviation;
  std::string id;
  bool disabled = false;
  bool shortcut = false;
};

template <class Record>
std::vector<Item> items(const std::vector<Record>& records) {
  // Disabled records are kept and the order is unchanged, so an index here is also the index in
  // the caller's list.
  std::vector<Item> out;
  for (const Record& r : records) out.push_back({decode(r.abbreviation), r.id, r.disabled, false});
  return out;
}

// "held" means that a candidate matches but a longer abbreviation could still be typed, so nothing
// fires for now. The index passed by reference is written only with "fired".
enum class Found { nothing, held, fired };

// Genius snippets, power snippets and templates.
Found suffix_rule(const std::vector<Item>& list, const std::u32string& t, bool prefix_hold,
                  bool power, std::size_t& fired) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Item& c = list[i];
    if (c.disabled || (power && c.shortcut) || !ends_with(t, c.abbreviation) ||
        !boundary(t, c.abbreviation)) {
      continue;
    }
    // With "add" and "addr" in the list, typing "add" is held, since "addr" may follow. Entries
    // with the candidate's own id do not hold it.
    if (prefix_hold) {
      for (const Item& x : list) {
        if (!x.disabled && x.id != c.id && starts_longer(x.abbreviation, c.abbreviation)) {
          return Found::held;
        }
      }
    }
    // A longer abbreviation that also ends the text blocks this one, even if it cannot fire
    // itself: it is checked neither for a boundary nor for a shortcut. With "sig" and "my sig",
    // the text "xmy sig" fires nothing: "sig" is blocked, and "my sig" has a letter before it.
    bool longer = false;
    for (const Item& x : list) {
      if (!x.disabled && x.abbreviation.size() > c.abbreviation.size() &&
          ends_with(t, x.abbreviation)) {
        longer = true;
      }
    }
    if (longer) continue;
    fired = i;
    return Found::fired;
  }
  return Found::nothing;
}

Found snippet_rule(const std::vector<Item>& all, const std::u32string& t, bool while_typing,
                   std::size_t& fired) {
  // Indexes into the full list that are still in play. Each pass returns or removes at least its
  // candidate, so the loop ends. Removal goes by id and takes all entries that share it.
  std::vector<std::size_t> working;
  for (std::size_t i = 0; i < all.size(); ++i) working.push_back(i);
  const auto remove_id = [&](const std::string& id) {
    std::erase_if(working, [&](std::size_t i) { return all[i].id == id; });
  };
  for (;;) {
    const auto candidate = std::find_if(working.begin(), working.end(), [&](std::size_t i) {
      return !all[i].disabled && ends_with(t, all[i].abbreviation);
    });
    if (candidate == working.end()) return Found::nothing;
    const Item& c = all[*candidate];
    // A candidate without a boundary leaves the set and no longer blocks shorter ones, so list
    // order matters: for "xmy sig", the list "my sig", "sig" fires "sig", while "sig", "my sig"
    // fires nothing.
    if (!boundary(t, c.abbreviation)) {
      remove_id(c.id);
      continue;
    }
    if (while_typing) {
      // Unlike suffix_rule, this check and the one for longer abbreviations count disabled entries
      // too.
      for (std::size_t i : working) {
        if (all[i].id != c.id && starts_longer(all[i].abbreviation, c.abbreviation)) {
          return Found::held;
        }
      }
    }
    bool longer = false;
    for (std::size_t i : working) {
      if (all[i].id != c.id && all[i].abbreviation.size() > c.abbreviation.size() &&
          ends_with(t, all[i].abbreviation)) {
        longer = true;
      }
    }
    if (longer) {
      remove_id(c.id);
      continue;
    }
    fired = *candidate;
    return Found::fired;
  }
}

}  // namespace

std::optional<ExactMatch> reference_exact_match(const MatchLists& lists, std::string_view typed,
                                                bool while_typing) {
  if (typed.empty()) return std::nullopt;
  std::u32string t = decode(typed);
  // Trailing white space is set aside for matching but counted in the length of the match. "say
  // btw " gives w = 1, t = "say btw" and l = "btw", so a match on "btw" has length 3 + 1 = 4.
  std::size_t w = 0;
  while (!t.empty() && core::is_white_space(t.back())) {
    t.pop_back();
    ++w;
  }
  std::size_t word_start = t.size();
  while (word_start > 0 && !core::is_white_space(t[word_start - 1])) --word_start;
  const std::u32string l = t.substr(word_start);
  const auto fire = [&](EntryKind kind, std::size_t position, std::size_t length) {
    return ExactMatch{kind, static_cast<std::uint32_t>(position), length + w, {}};
  };

  std::size_t at = 0;
  const std::vector<Item> genius = items(lists.genius);
  switch (suffix_rule(genius, t, false, false, at)) {
    case Found::held:
      return std::nullopt;
    case Found::fired:
      return fire(EntryKind::genius, at, genius[at].abbreviation.size());
    case Found::nothing:
      break;
  }
  for (std::size_t i = 0; i < lists.unprotected.size(); ++i) {
    // Unlike the suffix rules, this compares the whole last word. A disabled entry ends the scan
    // of this list, so a later duplicate is not tried, but the search goes on with the vault.
    if (!l.empty() && decode(lists.unprotected[i].abbreviation) == l) {
      if (lists.unprotected[i].disabled) break;
      return fire(EntryKind::unprotected_password, i, l.size());
    }
  }
  if (lists.vault_unlocked) {
    for (const storage::VaultEntry& entry : lists.vault) {
      if (!l.empty() && decode(entry.abbreviation) == l) {
        // The position stays 0 for vault entries; the match carries the entry itself instead.
        ExactMatch match = fire(EntryKind::vault_entry, 0, l.size());
        match.vault_entry = entry;
        return match;
      }
    }
  }
  if (lists.power_snippets_on) {
    std::vector<Item> power = items(lists.power);
    for (std::size_t i = 0; i < power.size(); ++i) {
      // A shortcut that is present but empty counts as none. One that is set keeps the snippet
      // from firing by its abbreviation.
      power[i].shortcut = lists.power[i].shortcut && !lists.power[i].shortcut->empty();
    }
    switch (suffix_rule(power, t, false, true, at)) {
      case Found::held:
        return std::nullopt;
      case Found::fired:
        return fire(EntryKind::power, at, power[at].abbreviation.size());
      case Found::nothing:
        break;
    }
  }
  // The enabled templates, keeping their places in the whole list.
  std::vector<Item> templates;
  // Maps an index in the filtered list back to the full one: if entry 0 is disabled, the template
  // at index 0 here has place 1.
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < lists.templates.size(); ++i) {
    if (lists.templates[i].disabled) continue;
    templates.push_back({decode(lists.templates[i].abbreviation), lists.templates[i].id});
    places.push_back(i);
  }
  switch (suffix_rule(templates, t, while_typing, false, at)) {
    case Found::held:
      return std::nullopt;
    case Found::fired:
      return fire(EntryKind::template_entry, places[at], templates[at].abbreviation.size());
    case Found::nothing:
      break;
  }
  const std::vector<Item> snippets = items(lists.snippets);
  // Snippets come last, so "held" and "nothing" both end without a match.
  if (snippet_rule(snippets, t, while_typing, at) == Found::fired) {
    return fire(EntryKind::snippet, at, snippets[at].abbreviation.size());
  }
  return std::nullopt;
}

MatchSnapshots::MatchSnapshots(const MatchLists& lists)
    : lists_(lists),
      genius_({lists.genius, std::nullopt}, 1),
      unprotected_({lists.unprotected, std::nullopt}, 1),
      power_({lists.power, std::nullopt}, 1),
      templates_({lists.templates, std::nullopt}, 1),
      snippets_({lists.snippets, storage::default_settings(), std::nullopt}, 1) {}

std::optional<ExactMatch> MatchSnapshots::match(std::string_view typed, bool while_typing) const {
  return keyboard::find_exact_match(
      {.typed = typed,
       .while_typing = while_typing,
       .power_snippets_on = lists_.power_snippets_on,
       .genius = &genius_,
       .unprotected = &unprotected_,
       .power = &power_,
       .templates = &templates_,
       .snippets = &snippets_,
       .vault = [this](std::string_view word) -> std::optional<storage::VaultEntry> {
         // A locked vault or an empty word finds nothing, as in the reference; here the
         // abbreviation is compared byte by byte.
         if (!lists_.vault_unlocked || word.empty()) return std::nullopt;
         for (const storage::VaultEntry& entry : lists_.vault) {
           if (entry.abbreviation == word) return entry;
         }
         return std::nullopt;
       }});
}

}  // namespace quillet::testing_support
