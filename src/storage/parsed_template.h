// The parsed form of a genius template, as the genius builder page receives
// it: the segments in order (plain text, an input field, a choice among
// options) and the number of choice segments. Only ever written (as the reply
// of the parse command and inside the trigger event); an input field without
// a regular expression is written with "regex": null.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/record.h"
#include "core/record_codec_instance.h"
#include "core/record_variants.h"

namespace quillet::storage {

struct Choice {
  std::string key;
  std::string value;
  static auto describe() {
    using namespace core::fields;
    return record<Choice>("Choice", field("key", &Choice::key), field("value", &Choice::value));
  }
  friend bool operator==(const Choice&, const Choice&) = default;
};

struct ChoiceGroup {
  std::vector<Choice> choices;
  static auto describe() {
    using namespace core::fields;
    return record<ChoiceGroup>("ChoiceGroup", field("choices", &ChoiceGroup::choices));
  }
  friend bool operator==(const ChoiceGroup&, const ChoiceGroup&) = default;
};

struct TextSegment {
  std::string content;
  static auto describe() {
    using namespace core::fields;
    return record<TextSegment>("Text", field("content", &TextSegment::content));
  }
  friend bool operator==(const TextSegment&, const TextSegment&) = default;
};

struct InputSegment {
  std::string label;
  std::string validation;
  std::optional<std::string> regex{};
  static auto describe() {
    using namespace core::fields;
    return record<InputSegment>("Input", field("label", &InputSegment::label),
                                field("validation", &InputSegment::validation),
                                optional("regex", &InputSegment::regex, core::WriteAbsent::null));
  }
  friend bool operator==(const InputSegment&, const InputSegment&) = default;
};

struct ChoiceSegment {
  ChoiceGroup group;
  std::uint64_t index = 0;  // 0 for the first choice segment, counting up
  static auto describe() {
    using namespace core::fields;
    return record<ChoiceSegment>("Choice", field("group", &ChoiceSegment::group),
                                 field("index", &ChoiceSegment::index));
  }
  friend bool operator==(const ChoiceSegment&, const ChoiceSegment&) = default;
};

struct TemplateSegment {
  std::variant<TextSegment, InputSegment, ChoiceSegment> segment;
  static auto describe() {
    using namespace core::fields;
    return tagged("TemplateSegment", "type", &TemplateSegment::segment,
                  alternative<TextSegment>("text", "Text"),
                  alternative<InputSegment>("input", "Input"),
                  alternative<ChoiceSegment>("choice", "Choice"));
  }
  friend bool operator==(const TemplateSegment&, const TemplateSegment&) = default;
};

struct ParsedTemplate {
  std::vector<TemplateSegment> segments;
  std::uint64_t choice_count = 0;
  static auto describe() {
    using namespace core::fields;
    return record<ParsedTemplate>("ParsedTemplate", field("segments", &ParsedTemplate::segments),
                                  field("choice_count", &ParsedTemplate::choice_count));
  }
  friend bool operator==(const ParsedTemplate&, const ParsedTemplate&) = default;
};

nlohmann::ordered_json serialize_parsed_template(const ParsedTemplate& parsed);

}  // namespace quillet::storage

QUILLET_EXTERN_RECORD_CODEC(quillet::storage::ParsedTemplate);
