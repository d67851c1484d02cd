// The two JSON import files and their readers.
//
// `JsonImportFormat`: {"snippets": {abbreviation: value}}, each value either
// the content as a string or {"replacement": content, "trigger": text}; the
// trigger is checked and not used. `BeeftextExport`: {"combos": [{"keyword",
// "snippet", "name"}]}, as the Beeftext program exports it. Both readers are
// strict (duplicate keys, missing fields, trailing text) and fail with the
// JSON reader's error text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.h"
#include "core/result.h"

namespace quillet::storage {

// One value of the "snippets" object: the snippet's content.
struct JsonSnippetValue {
  std::string content;
};

}  // namespace quillet::storage

namespace quillet::core {

// A string, or an object with a string "replacement" (read by its table);
// anything else, an array included, is "data did not match any variant of
// untagged enum JsonSnippetValue". Written back as the content string.
template <>
struct Codec<storage::JsonSnippetValue> {
  static Result<storage::JsonSnippetValue> read(const json::Value& v);
  static nlohmann::ordered_json write(const storage::JsonSnippetValue& value);
};

}  // namespace quillet::core

namespace quillet::storage {

// The content given as an object.
struct JsonSnippetReplacement {
  std::string replacement;
  std::optional<std::string> trigger;

  static auto describe() {
    using namespace core::fields;
    return record<JsonSnippetReplacement>(
        "JsonSnippetReplacement", field("replacement", &JsonSnippetReplacement::replacement),
        optional("trigger", &JsonSnippetReplacement::trigger));
  }
};

struct JsonImportFormat {
  // Keyed by abbreviation; a key repeated in the file keeps its last value.
  std::map<std::string, JsonSnippetValue> snippets;

  static auto describe() {
    using namespace core::fields;
    return record<JsonImportFormat>("JsonImportFormat",
                                    field("snippets", &JsonImportFormat::snippets));
  }
};

struct BeeftextSnippet {
  std::string keyword;
  std::string snippet;
  std::optional<std::string> name;

  static auto describe() {
    using namespace core::fields;
    return record<BeeftextSnippet>("BeeftextSnippet", field("keyword", &BeeftextSnippet::keyword),
                                   field("snippet", &BeeftextSnippet::snippet),
                                   optional("name", &BeeftextSnippet::name));
  }
};

struct BeeftextExport {
  std::vector<BeeftextSnippet> combos;

  static auto describe() {
    using namespace core::fields;
    return record<BeeftextExport>(
        "BeeftextExport", field("combos", &BeeftextExport::combos, std::vector<BeeftextSnippet>{}));
  }
};

// The "snippets" object of a JSON import file, read from the file's text.
core::Result<std::map<std::string, JsonSnippetValue>> read_json_import_snippets(
    std::string_view text);

// The "combos" list of a Beeftext export, in file order.
core::Result<std::vector<BeeftextSnippet>> read_beeftext_snippets(std::string_view text);

}  // namespace quillet::storage
