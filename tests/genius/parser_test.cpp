/*
 * Checks how a genius template is cut into text, input and choice segments, and how its choices
 * are counted. Short templates are compared segment by segment with lists built by the small
 * makers below, which pins down the order and content of the pieces. Long templates are too big to
 * list, so they are checked by joining their text again or by counting segments.
 */
#include "genius/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::genius {
namespace {

using storage::Choice;
using storage::ChoiceGroup;
using storage::ChoiceSegment;
using storage::InputSegment;
using storage::ParsedTemplate;
using storage::TemplateSegment;
using storage::TextSegment;

TemplateSegment text(std::string content) {
  return {TextSegment{std::move(content)}};
}
// Without a third argument the expected regex is absent, which is not the same as an empty one.
TemplateSegment input(std::string label, std::string validation,
                      std::optional<std::string> regex = std::nullopt) {
  return {InputSegment{std::move(label), std::move(validation), std::move(regex)}};
}
// The index counts choices, not segments: in "(a:Apple/b:Banana) and (x:1)" the last group is the
// third segment but has index 1.
TemplateSegment choice(std::uint64_t index, std::vector<Choice> options) {
  return {ChoiceSegment{ChoiceGroup{std::move(options)}, index}};
}

struct ParseCase {
  std::string templ;
  std::vector<TemplateSegment> segments;
};

// Markup that does not fit one form is tried as the next. "$(input:Name)" has no validation part,
// so "$" stays text and the bracket becomes a choice with the key "input". A "/" starts a new
// option only where a key and a colon follow: "(a:Apple/Banana)" is one option with the value
// "Apple/Banana".
TEST(ParseGeniusMarkup, CutsTemplatesIntoSegments) {
  const std::vector<ParseCase> cases = {
      {"", {}},
      {"Hello world", {text("Hello world")}},
      {"Dear $(input:Name:text),", {text("Dear "), input("Name", "text"), text(",")}},
      {"$(input:Code:regex:^[A-Z]{3}$)", {input("Code", "regex", "^[A-Z]{3}$")}},
      // The regular expression ends at the first ")".
      {"$(input:Code:regex:(a|b))", {input("Code", "regex", "(a|b"), text(")")}},
      {"$(input:A:regex:x:y)", {input("A", "regex", "x:y")}},
      {"$(input: Name : text )", {input(" Name ", " text ")}},
      // A label runs up to the next colon, whatever lies between.
      {"$(input:Name) (x:y)", {input("Name) (x", "y")}},
      {"$(input:Name)", {text("$"), choice(0, {{"input", "Name"}})}},
      {"$(input:Name:)", {text("$"), choice(0, {{"input", "Name:"}})}},
      {"$(input::text)", {text("$"), choice(0, {{"input", ":text"}})}},
      {"$(input:A:b:)", {text("$"), choice(0, {{"input", "A:b:"}})}},
      {"$(input:Name:text", {text("$(input:Name:text")}},
      {"(a:Apple/b:Banana) and (x:1)",
       {choice(0, {{"a", "Apple"}, {"b", "Banana"}}), text(" and "), choice(1, {{"x", "1"}})}},
      {"(a: Apple / b : Banana)", {choice(0, {{"a", "Apple"}, {"b", "Banana"}})}},
      {"(a:Apple/Banana)", {choice(0, {{"a", "Apple/Banana"}})}},
      {"(a:x:y)", {choice(0, {{"a", "x:y"}})}},
      {"(see note: below)", {choice(0, {{"see note", "below"}})}},
      {"(a:1/ :2/b:3)", {choice(0, {{"a", "1/ :2"}, {"b", "3"}})}},
      {"(a:1/b_2:/c:3)", {choice(0, {{"a", "1"}, {"b_2", ""}, {"c", "3"}})}},
      // Unicode white space around keys and values, and before a key.
      {"(\u00A0a\u2003:\u3000x\u2028/\u2009b:y)", {choice(0, {{"a", "x"}, {"b", "y"}})}},
      // Empty keys: an option without a key is dropped, a group left empty is text.
      {"( :x)", {text("( :x)")}},
      {"(\u00A0:x)", {text("(\u00A0:x)")}},
      {"(:x)", {text("(:x)")}},
      {"( :x/b:y)", {choice(0, {{"b", "y"}})}},
      {"()", {text("()")}},
      {"(a)", {text("(a)")}},
      {"(a:)", {text("(a:)")}},
      // Nested and unbalanced brackets.
      {"((a:b))", {choice(0, {{"(a", "b"}}), text(")")}},
      {"(a:(b:c))", {choice(0, {{"a", "(b:c"}}), text(")")}},
      {"(a:b", {text("(a:b")}},
      {"a:b)", {text("a:b)")}},
      {"((((a:b)", {choice(0, {{"(((a", "b"}})}},
      {"(x (a:b)", {choice(0, {{"x (a", "b"}})}},
      {"(x) (a:b)", {text("(x) "), choice(0, {{"a", "b"}})}},
      {"$(input:A:t)(a:1)$(input:B:n)",
       {input("A", "t"), choice(0, {{"a", "1"}}), input("B", "n")}},
      {"(k:v)(k:v)", {choice(0, {{"k", "v"}}), choice(1, {{"k", "v"}})}},
      // A key after "/" is ASCII only; a first key may be any text.
      {"Grüße (ä:Ö/ü:ß/b:x)", {text("Grüße "), choice(0, {{"ä", "Ö/ü:ß"}, {"b", "x"}})}},
  };
  for (const ParseCase& c : cases) {
    const ParsedTemplate parsed = parse_genius_markup(c.templ);
    EXPECT_EQ(parsed.segments, c.segments) << c.templ;
    // Counted from the expected segments, not the parsed ones, so a wrong choice_count cannot
    // confirm itself.
    std::uint64_t choices = 0;
    for (const TemplateSegment& s : c.segments) {
      choices += std::holds_alternative<ChoiceSegment>(s.segment) ? 1 : 0;
    }
    EXPECT_EQ(parsed.choice_count, choices) << c.templ;
  }
}

// Inputs and choices add nothing here, so the result equals the template only if no part of it was
// taken for a field.
std::string joined(const ParsedTemplate& parsed) {
  std::string out;
  for (const TemplateSegment& s : parsed.segments) {
    if (const auto* t = std::get_if<TextSegment>(&s.segment)) out += t->content;
  }
  return out;
}

// Long templates, including the shapes that make a naive scanner go back over
// the text for every bracket, parse whole and in one piece.
TEST(ParseGeniusMarkup, ParsesLongTemplates) {
  const std::size_t size = 100 * 1024;
  // None of these units contains ")", so no bracket is ever closed and the whole template has to
  // come back as text.
  for (const std::string unit : {"(", "$(input:", "(a", "(a:", "$(input:a:b", "(a:b/ ", "x"}) {
    std::string templ;
    while (templ.size() < size) templ += unit;
    const ParsedTemplate parsed = parse_genius_markup(templ);
    EXPECT_EQ(parsed.choice_count, 0u) << unit;
    EXPECT_EQ(joined(parsed), templ) << unit;
  }
  std::string many;
  while (many.size() < size) many += "Dear $(input:Name:text), pick (a:Apple/b:Banana). ";
  const ParsedTemplate parsed = parse_genius_markup(many);
  // The loop appends whole sentences, so this division leaves no remainder.
  const std::size_t copies =
      many.size() / std::string("Dear $(input:Name:text), pick (a:Apple/b:Banana). ").size();
  EXPECT_EQ(parsed.choice_count, copies);
  // A copy adds four segments: text, input, ", pick " and choice. Its final ". " joins the "Dear "
  // of the next copy, and the last one stands alone as the extra 1, so two copies make 9.
  EXPECT_EQ(parsed.segments.size(), copies * 4 + 1);
}

}  // namespace
}  // namespace quillet::genius
