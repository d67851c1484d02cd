/*
 * Decides which entry the end of the typed text fires by running a fixed series of stages and
 * stopping at the first that fires or holds. Matcher splits the typed text once into its trimmed
 * text, last word and trailing white space, and the stages share that split. Outside the vault,
 * abbreviations are looked up in the index that each list's snapshot carries, so hits are pointers
 * into that index and only a list position leaves this code. A stage whose source is absent is
 * skipped. Preparing the stores beforehand moves the building of those indexes out of the match.
 */
#include "keyboard/hook/exact_match.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "core/unicode.h"
#include "keyboard/hook/abbreviation_index.h"
#include "keyboard/hook/typed_buffer.h"

namespace quillet::keyboard {
namespace {

using Entry = AbbreviationIndex::Entry;

// Needs `end` above 0: the result of scalar_at is dereferenced without a test, so a character must
// exist before `end`.
char32_t char_before(std::string_view text, std::size_t end) {
  const std::size_t start = core::last_char_start(text.substr(0, end));
  return core::scalar_at(text, start)->value;
}

// Nothing before the abbreviation at the end of `text`, or no word character.
bool at_word_boundary(std::string_view text, std::size_t abbreviation_size) {
  // Sizes here are in bytes. The abbreviation must be a suffix of `text`, or the subtraction would
  // wrap round. The test for 0 comes first because char_before needs a character to read.
  const std::size_t start = text.size() - abbreviation_size;
  return start == 0 || !core::is_word_char(char_before(text, start));
}

// The outcome of one stage: an entry fired, the whole match is held back, or
// the next stage runs.
struct Stage {
  const Entry* fired = nullptr;
  bool held = false;
  std::size_t chars = 0;  // of the fired entry's abbreviation
};

template <class Record>
AbbreviationIndex::Description describe(const Record& r) {
  return {.abbreviation = r.abbreviation, .id = r.id, .disabled = r.disabled};
}

// Power snippets alone report has_shortcut, and a shortcut that is present but empty counts as
// none. The specialization has to stand before the first use of describe for this type.
template <>
AbbreviationIndex::Description describe(const storage::PowerSnippet& p) {
  return {.abbreviation = p.abbreviation,
          .id = p.id,
          .disabled = p.disabled,
          .has_shortcut = p.shortcut && !p.shortcut->empty()};
}

// The index of a store kind's list, and whether one list's index serves another.
template <class Kind>
AbbreviationIndex build_index(const typename Kind::Root& root) {
  using Record = typename std::remove_cvref_t<decltype(root.*Kind::list)>::value_type;
  return AbbreviationIndex::of(root.*Kind::list, describe<Record>);
}

// Uses the same describe as build_index, so that function settles both what an index holds and
// when an old one can serve a new list. A field that matching comes to depend on must be added
// there.
template <class Kind>
bool alike(const typename Kind::Root& next, const typename Kind::Root& replaced) {
  using Record = typename std::remove_cvref_t<decltype(next.*Kind::list)>::value_type;
  return AbbreviationIndex::describes_alike(next.*Kind::list, replaced.*Kind::list,
                                            describe<Record>);
}

// The snapshot's index: prepared when it was published (prepare_exact_match),
// else built here on first use.
template <class Kind>
const AbbreviationIndex& index_of(const storage::StoreSnapshot<typename Kind::Root>& snapshot) {
  return snapshot.template index<AbbreviationIndex>(build_index<Kind>);
}

template <class Kind>
void prepare(storage::Storage& storage) {
  storage.unloaded_store<Kind>().template prepare_index<AbbreviationIndex>(build_index<Kind>,
                                                                           alike<Kind>);
}

class Matcher {
 public:
  explicit Matcher(const MatchSources& sources)
      : sources_(sources), text_(typed_end(sources.typed)) {
    hits_.reserve(16);
  }

  std::optional<ExactMatch> run() {
    if (sources_.typed.empty()) return std::nullopt;
    const auto enabled = [](const Entry& e) { return !e.disabled; };
    if (sources_.genius) {
      const Stage stage = suffix_stage(index_of<storage::GeniusSnippetsKind>(*sources_.genius),
                                       false, enabled, enabled);
      if (stage.held) return std::nullopt;
      if (stage.fired) return suffix_match(EntryKind::genius, stage);
    }
    if (sources_.unprotected && !text_.word.empty()) {
      if (const Entry* entry = index_of<storage::UnprotectedPasswordsKind>(*sources_.unprotected)
                                   .first_with(text_.word)) {
        // A disabled entry does not fall back to a later one with the same abbreviation; control
        // goes on to the vault stage.
        if (!entry->disabled) return word_match(EntryKind::unprotected_password, entry->position);
      }
    }
    if (sources_.vault) {
      if (auto entry = sources_.vault(text_.word)) {
        ExactMatch match = word_match(EntryKind::vault_entry, 0);
        match.vault_entry = std::move(entry);
        return match;
      }
    }
    if (sources_.power && sources_.power_snippets_on) {
      // A power snippet with a shortcut cannot fire here but still counts for length. With "sig"
      // having no shortcut and "/sig" having one, typing "/sig" fires neither: "sig" is shorter
      // than the longest hit, and "/sig" is no candidate.
      const Stage stage = suffix_stage(
          index_of<storage::PowerSnippetsKind>(*sources_.power), false,
          [](const Entry& e) { return !e.disabled && !e.has_shortcut; }, enabled);
      if (stage.held) return std::nullopt;
      if (stage.fired) return suffix_match(EntryKind::power, stage);
    }
    if (sources_.templates) {
      const Stage stage = suffix_stage(index_of<storage::TemplatesKind>(*sources_.templates),
                                       sources_.while_typing, enabled, enabled);
      if (stage.held) return std::nullopt;
      if (stage.fired) return suffix_match(EntryKind::template_entry, stage);
    }
    if (sources_.snippets) {
      // A held result needs no test of its own: this is the last stage, and both outcomes end in
      // nullopt.
      const Stage stage = snippet_stage(index_of<storage::SnippetsKind>(*sources_.snippets));
      if (stage.fired) return suffix_match(EntryKind::snippet, stage);
    }
    return std::nullopt;
  }

 private:
  // The position is valid only for the list of the snapshot that was searched. For "btw" typed
  // with one space after it, the erase count is 3 + 1 = 4.
  ExactMatch suffix_match(EntryKind kind, const Stage& stage) const {
    return {kind, stage.fired->position, stage.chars + text_.trailing, {}};
  }

  ExactMatch word_match(EntryKind kind, std::uint32_t position) const {
    return {kind, position, char_count(text_.word) + text_.trailing, {}};
  }

  // Counts characters instead of using the entry's byte length, because the erase count is in
  // characters: "é" is two bytes in UTF-8 but one character.
  Stage fired(const AbbreviationIndex& index, const Entry& entry) const {
    return {&entry, false, char_count(index.abbreviation(entry))};
  }

  // Genius snippets, power snippets and templates: `candidate` may fire,
  // `counts` takes part in the longest-wins and prefix-hold tests.
  template <class Candidate, class Counts>
  Stage suffix_stage(const AbbreviationIndex& index, bool prefix_hold, Candidate candidate,
                     Counts counts) {
    hits_.clear();
    index.suffix_hits(text_.trimmed, hits_);
    std::size_t longest = 0;
    // The longest length is taken before the boundary test, so a longer hit blocks shorter ones
    // even when it fails that test. With "/sig" and "sig", typing "a/sig" fires nothing: "/sig"
    // follows a word character, and "sig" has length 3 against a longest of 4.
    for (const Entry* hit : hits_) {
      if (counts(*hit)) longest = std::max<std::size_t>(longest, hit->length);
    }
    for (const Entry* hit : hits_) {
      if (!candidate(*hit) || !at_word_boundary(text_.trimmed, hit->length)) continue;
      // The hold is tested before the length, so a hit that would lose to a longer one can still
      // hold everything back. With "sig" and "signed" under different ids, typing "sig" holds,
      // leaving room to type on. Entries sharing the hit's id do not hold it.
      if (prefix_hold && index.any_extension(index.abbreviation(*hit), [&](const Entry& other) {
            return counts(other) && other.id_group != hit->id_group;
          })) {
        return {nullptr, true};
      }
      if (longest > hit->length) continue;
      return fired(index, *hit);
    }
    return {};
  }

  // Snippets: a snippet passed over leaves the working list with every
  // snippet of its id; disabled snippets never fire but always count.
  Stage snippet_stage(const AbbreviationIndex& index) {
    hits_.clear();
    index.suffix_hits(text_.trimmed, hits_);
    removed_.clear();
    // Looks at removed_ at the moment of the call, so each removal affects the tests of the hits
    // that follow.
    const auto removed = [&](std::uint32_t id_group) {
      return std::find(removed_.begin(), removed_.end(), id_group) != removed_.end();
    };
    for (const Entry* hit : hits_) {
      if (hit->disabled || removed(hit->id_group)) continue;
      if (!at_word_boundary(text_.trimmed, hit->length)) {
        removed_.push_back(hit->id_group);
        continue;
      }
      const auto other_in_list = [&](const Entry& other) {
        return other.id_group != hit->id_group && !removed(other.id_group);
      };
      if (sources_.while_typing && index.any_extension(index.abbreviation(*hit), other_in_list)) {
        return {nullptr, true};
      }
      // Unlike suffix_stage, this compares only with snippets still in the list, so the order of
      // the hits matters. For "a/sig" with "/sig" first, "/sig" is dropped at the boundary and
      // "sig" fires; with "sig" first, "sig" is dropped as the shorter one and nothing fires.
      const bool longer = std::any_of(hits_.begin(), hits_.end(), [&](const Entry* other) {
        return other->length > hit->length && other_in_list(*other);
      });
      if (longer) {
        removed_.push_back(hit->id_group);
        continue;
      }
      return fired(index, *hit);
    }
    return {};
  }

  const MatchSources& sources_;
  const TypedEnd text_;
  std::vector<const Entry*> hits_;
  std::vector<std::uint32_t> removed_;
};

}  // namespace

std::optional<ExactMatch> find_exact_match(const MatchSources& sources) {
  return Matcher(sources).run();
}

void prepare_exact_match(storage::Storage& storage) {
  prepare<storage::GeniusSnippetsKind>(storage);
  prepare<storage::UnprotectedPasswordsKind>(storage);
  prepare<storage::PowerSnippetsKind>(storage);
  prepare<storage::TemplatesKind>(storage);
  prepare<storage::SnippetsKind>(storage);
}

}  // namespace quillet::keyboard
