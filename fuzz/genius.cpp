// Genius templates and their filling: up to two texts, cut at a NUL byte,
// the template and the selections (a JSON array). The parsed template
// numbers its choice groups in order, keeps no option without a key,
// writes and reads back the same, and fills without selections to its text
// segments alone when it has nothing else.
#include "core/json_parse.h"
#include "core/utf8.h"
#include "fuzz_target.h"
#include "genius/fill.h"
#include "genius/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  const std::vector<std::string_view> texts = fuzz::pieces(fuzz::as_text(data, size), 2);
  const storage::ParsedTemplate parsed = genius::parse_genius_markup(texts[0]);

  std::uint64_t choices = 0;
  bool only_text = true;
  std::string text;
  for (const storage::TemplateSegment& segment : parsed.segments) {
    if (const auto* plain = std::get_if<storage::TextSegment>(&segment.segment)) {
      text += plain->content;
      continue;
    }
    only_text = false;
    if (const auto* choice = std::get_if<storage::ChoiceSegment>(&segment.segment)) {
      fuzz::check(choice->index == choices++, "choice groups are not numbered in order");
      fuzz::check(!choice->group.choices.empty(), "a choice group without options");
      for (const storage::Choice& option : choice->group.choices) {
        fuzz::check(!option.key.empty(), "an option without a key");
      }
    }
  }
  fuzz::check(parsed.choice_count == choices, "the choice count");
  if (only_text) fuzz::check(text == texts[0], "a template of text alone changed");

  // Templates come as JSON strings, always UTF-8; their parts must stay so.
  if (core::is_valid_utf8(texts[0])) {
    const auto written = core::compact_text(parsed);
    fuzz::check(written.ok(), "a parsed UTF-8 template cannot be written");
    const auto reread = core::parse_record<storage::ParsedTemplate>(*written);
    fuzz::check(reread.ok() && *reread == parsed, "a parsed template read back differs");
    (void)storage::serialize_parsed_template(parsed);
  }

  const std::string empty_fill = genius::fill_genius_template(parsed, {});
  if (only_text) fuzz::check(empty_fill == text, "a template of text alone fills differently");
  if (texts.size() > 1) {
    if (const auto selections = core::json::parse(texts[1]); selections) {
      if (selections->kind() == core::json::Kind::array) {
        (void)genius::fill_genius_template(parsed, selections->items());
      }
    }
  }
  return 0;
}
