#include "genius/parser.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/unicode.h"

namespace quillet::genius {

namespace {

using storage::Choice;
using storage::ChoiceSegment;
using storage::InputSegment;
using storage::ParsedTemplate;
using storage::TemplateSegment;
using storage::TextSegment;

constexpr std::string_view kInputOpening = "$(input:";

// The positions of the next ":" and the next ")" at or after every position
// (the text's length when there is none), so that every markup test below
// takes constant time and a scan over a long template stays linear.
class Stops {
 public:
  explicit Stops(std::string_view text)
      : colon_(text.size() + 1, text.size()), close_(text.size() + 1, text.size()) {
    for (std::size_t i = text.size(); i-- > 0;) {
      colon_[i] = text[i] == ':' ? i : colon_[i + 1];
      close_[i] = text[i] == ')' ? i : close_[i + 1];
    }
  }
  std::size_t colon(std::size_t from) const { return colon_[from]; }
  std::size_t close(std::size_t from) const { return close_[from]; }
  std::size_t colon_or_close(std::size_t from) const {
    return std::min(colon_[from], close_[from]);
  }

 private:
  std::vector<std::size_t> colon_;
  std::vector<std::size_t> close_;
};

// One markup found at `start`, ending before `end`.
struct Markup {
  std::size_t start = 0;
  std::size_t end = 0;
  std::optional<InputSegment> input{};
  std::string_view choices{};  // the inside of a choice group
};

// An input field at `start`: "$(input:" label ":" validation [":" regex] ")",
// where label is one or more characters other than ":", validation one or
// more other than ":" and ")", and regex one or more other than ")".
std::optional<Markup> input_at(std::string_view text, const Stops& stops, std::size_t start) {
  if (text.substr(start, kInputOpening.size()) != kInputOpening) return std::nullopt;
  const std::size_t label = start + kInputOpening.size();
  const std::size_t label_end = stops.colon(label);
  if (label_end == text.size() || label_end == label) return std::nullopt;
  const std::size_t validation = label_end + 1;
  const std::size_t validation_end = stops.colon_or_close(validation);
  if (validation_end == text.size() || validation_end == validation) return std::nullopt;
  Markup markup{start, validation_end + 1, InputSegment{}};
  markup.input->label = std::string(text.substr(label, label_end - label));
  markup.input->validation = std::string(text.substr(validation, validation_end - validation));
  if (text[validation_end] == ':') {
    const std::size_t regex = validation_end + 1;
    const std::size_t regex_end = stops.close(regex);
    if (regex_end == text.size() || regex_end == regex) return std::nullopt;
    markup.input->regex = std::string(text.substr(regex, regex_end - regex));
    markup.end = regex_end + 1;
  }
  return markup;
}

// A choice group at `start`: "(" key ":" rest ")", where key is one or more
// characters other than ":" and ")", and rest one or more other than ")".
std::optional<Markup> choice_group_at(std::string_view text, const Stops& stops,
                                      std::size_t start) {
  if (text[start] != '(') return std::nullopt;
  const std::size_t inside = start + 1;
  const std::size_t key_end = stops.colon_or_close(inside);
  if (key_end == text.size() || key_end == inside || text[key_end] != ':') return std::nullopt;
  const std::size_t rest = key_end + 1;
  const std::size_t close = stops.close(rest);
  if (close == text.size() || close == rest) return std::nullopt;
  return Markup{start, close + 1, std::nullopt, text.substr(inside, close - inside)};
}

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::size_t skip_white_space(std::string_view text, std::size_t pos) {
  while (const std::optional<core::Scalar> c = core::scalar_at(text, pos)) {
    if (!core::is_white_space(c->value)) break;
    pos += c->length;
  }
  return pos;
}

// Whether the "/" at `slash` starts an option: white space, a key of ASCII
// letters, digits and "_", white space, ":".
bool starts_option(std::string_view group, std::size_t slash) {
  std::size_t pos = skip_white_space(group, slash + 1);
  const std::size_t key = pos;
  while (pos < group.size() && is_key_char(group[pos])) ++pos;
  if (pos == key) return false;
  pos = skip_white_space(group, pos);
  return pos < group.size() && group[pos] == ':';
}

std::vector<Choice> options_of(std::string_view group) {
  std::vector<std::size_t> splits = {0};
  for (std::size_t slash = group.find('/'); slash != std::string_view::npos;
       slash = group.find('/', slash + 1)) {
    if (starts_option(group, slash)) splits.push_back(slash);
  }
  splits.push_back(group.size());
  std::vector<Choice> options;
  for (std::size_t i = 0; i + 1 < splits.size(); ++i) {
    std::string_view piece = group.substr(splits[i], splits[i + 1] - splits[i]);
    if (i > 0 && piece.starts_with('/')) piece.remove_prefix(1);
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = core::trim_white_space(piece.substr(0, colon));
    if (key.empty()) continue;
    options.push_back(
        Choice{std::string(key), std::string(core::trim_white_space(piece.substr(colon + 1)))});
  }
  return options;
}

void add_text(ParsedTemplate& parsed, std::string_view text) {
  parsed.segments.push_back(TemplateSegment{TextSegment{std::string(text)}});
}

}  // namespace

ParsedTemplate parse_genius_markup(std::string_view text) {
  ParsedTemplate parsed;
  const Stops stops(text);
  std::size_t done = 0;
  for (std::size_t at = text.find_first_of("$("); at != std::string_view::npos;
       at = text.find_first_of("$(", at)) {
    std::optional<Markup> markup = input_at(text, stops, at);
    if (!markup) markup = choice_group_at(text, stops, at);
    if (!markup) {
      ++at;
      continue;
    }
    if (markup->start > done) add_text(parsed, text.substr(done, markup->start - done));
    if (markup->input) {
      parsed.segments.push_back(TemplateSegment{std::move(*markup->input)});
    } else if (std::vector<Choice> options = options_of(markup->choices); !options.empty()) {
      parsed.segments.push_back(TemplateSegment{
          ChoiceSegment{storage::ChoiceGroup{std::move(options)}, parsed.choice_count}});
      ++parsed.choice_count;
    } else {
      add_text(parsed, text.substr(markup->start, markup->end - markup->start));
    }
    done = markup->end;
    at = markup->end;
  }
  if (done < text.size()) add_text(parsed, text.substr(done));
  return parsed;
}

}  // namespace quillet::genius
