#include "keyboard/hook/exact_match.h"

#include <algorithm>
#include <vector>

#include "core/unicode.h"
#include "keyboard/hook/abbreviation_index.h"
#include "keyboard/hook/typed_buffer.h"

namespace quillet::keyboard {
namespace {

using Entry = AbbreviationIndex::Entry;

char32_t char_before(std::string_view text, std::size_t end) {
  const std::size_t start = core::last_char_start(text.substr(0, end));
  return core::scalar_at(text, start)->value;
}

// Nothing before the abbreviation at the end of `text`, or no word character.
bool at_word_boundary(std::string_view text, const Entry& entry) {
  const std::size_t start = text.size() - entry.abbreviation.size();
  return start == 0 || !core::is_word_char(char_before(text, start));
}

// The outcome of one stage: an entry fired, the whole match is held back, or
// the next stage runs.
struct Stage {
  const Entry* fired = nullptr;
  bool held = false;
};

template <class Root>
const AbbreviationIndex& index_of(const storage::StoreSnapshot<Root>& snapshot);

template <class Record>
Entry describe_plain(const Record& r) {
  return Entry{.abbreviation = r.abbreviation, .id = r.id, .disabled = r.disabled};
}

template <>
const AbbreviationIndex& index_of(const storage::StoreSnapshot<storage::GeniusSnippetData>& s) {
  return s.index<AbbreviationIndex>([](const storage::GeniusSnippetData& root) {
    return AbbreviationIndex::of(root.snippets, describe_plain<storage::GeniusSnippet>);
  });
}

template <>
const AbbreviationIndex& index_of(const storage::StoreSnapshot<storage::PowerSnippetData>& s) {
  return s.index<AbbreviationIndex>([](const storage::PowerSnippetData& root) {
    return AbbreviationIndex::of(root.snippets, [](const storage::PowerSnippet& p) {
      Entry entry = describe_plain(p);
      entry.has_shortcut = p.shortcut && !p.shortcut->empty();
      return entry;
    });
  });
}

template <>
const AbbreviationIndex& index_of(const storage::StoreSnapshot<storage::TemplateData>& s) {
  return s.index<AbbreviationIndex>([](const storage::TemplateData& root) {
    return AbbreviationIndex::of(root.templates, describe_plain<storage::Template>);
  });
}

template <>
const AbbreviationIndex& index_of(const storage::StoreSnapshot<storage::SnippetData>& s) {
  return s.index<AbbreviationIndex>([](const storage::SnippetData& root) {
    return AbbreviationIndex::of(root.snippets, describe_plain<storage::Snippet>);
  });
}

template <>
const AbbreviationIndex& index_of(
    const storage::StoreSnapshot<storage::UnprotectedPasswordData>& s) {
  return s.index<AbbreviationIndex>([](const storage::UnprotectedPasswordData& root) {
    return AbbreviationIndex::of(root.passwords, describe_plain<storage::UnprotectedPassword>);
  });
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
      const Stage stage = suffix_stage(index_of(*sources_.genius), false, enabled, enabled);
      if (stage.held) return std::nullopt;
      if (stage.fired) return suffix_match(EntryKind::genius, *stage.fired);
    }
    if (sources_.unprotected && !text_.word.empty()) {
      if (const Entry* entry = index_of(*sources_.unprotected).first_with(text_.word)) {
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
      const Stage stage = suffix_stage(
          index_of(*sources_.power), false,
          [](const Entry& e) { return !e.disabled && !e.has_shortcut; }, enabled);
      if (stage.held) return std::nullopt;
      if (stage.fired) return suffix_match(EntryKind::power, *stage.fired);
    }
    if (sources_.templates) {
      const Stage stage =
          suffix_stage(index_of(*sources_.templates), sources_.while_typing, enabled, enabled);
      if (stage.held) return std::nullopt;
      if (stage.fired) return suffix_match(EntryKind::template_entry, *stage.fired);
    }
    if (sources_.snippets) {
      const Stage stage = snippet_stage(index_of(*sources_.snippets));
      if (stage.fired) return suffix_match(EntryKind::snippet, *stage.fired);
    }
    return std::nullopt;
  }

 private:
  ExactMatch suffix_match(EntryKind kind, const Entry& entry) const {
    return {kind, entry.position, char_count(entry.abbreviation) + text_.trailing, {}};
  }

  ExactMatch word_match(EntryKind kind, std::uint32_t position) const {
    return {kind, position, char_count(text_.word) + text_.trailing, {}};
  }

  // Genius snippets, power snippets and templates: `candidate` may fire,
  // `counts` takes part in the longest-wins and prefix-hold tests.
  template <class Candidate, class Counts>
  Stage suffix_stage(const AbbreviationIndex& index, bool prefix_hold, Candidate candidate,
                     Counts counts) {
    hits_.clear();
    index.suffix_hits(text_.trimmed, hits_);
    std::size_t longest = 0;
    for (const Entry* hit : hits_) {
      if (counts(*hit)) longest = std::max(longest, hit->abbreviation.size());
    }
    for (const Entry* hit : hits_) {
      if (!candidate(*hit) || !at_word_boundary(text_.trimmed, *hit)) continue;
      if (prefix_hold && index.any_extension(hit->abbreviation, [&](const Entry& other) {
            return counts(other) && other.id != hit->id;
          })) {
        return {nullptr, true};
      }
      if (longest > hit->abbreviation.size()) continue;
      return {hit, false};
    }
    return {};
  }

  // Snippets: a snippet passed over leaves the working list with every
  // snippet of its id; disabled snippets never fire but always count.
  Stage snippet_stage(const AbbreviationIndex& index) {
    hits_.clear();
    index.suffix_hits(text_.trimmed, hits_);
    removed_.clear();
    const auto removed = [&](std::string_view id) {
      return std::find(removed_.begin(), removed_.end(), id) != removed_.end();
    };
    for (const Entry* hit : hits_) {
      if (hit->disabled || removed(hit->id)) continue;
      if (!at_word_boundary(text_.trimmed, *hit)) {
        removed_.push_back(hit->id);
        continue;
      }
      const auto other_in_list = [&](const Entry& other) {
        return other.id != hit->id && !removed(other.id);
      };
      if (sources_.while_typing && index.any_extension(hit->abbreviation, other_in_list)) {
        return {nullptr, true};
      }
      const bool longer = std::any_of(hits_.begin(), hits_.end(), [&](const Entry* other) {
        return other->abbreviation.size() > hit->abbreviation.size() && other_in_list(*other);
      });
      if (longer) {
        removed_.push_back(hit->id);
        continue;
      }
      return {hit, false};
    }
    return {};
  }

  const MatchSources& sources_;
  const TypedEnd text_;
  std::vector<const Entry*> hits_;
  std::vector<std::string_view> removed_;
};

}  // namespace

std::optional<ExactMatch> find_exact_match(const MatchSources& sources) {
  return Matcher(sources).run();
}

}  // namespace quillet::keyboard
