/*
 * Turns the text of the two JSON import files into records: each reader parses the whole file by
 * its field table, then moves out the one member the importers need, or returns the parse error.
 * Values of the "snippets" object go through the codec here.
 */
#include "storage/import_formats.h"

#include <nlohmann/json.hpp>

#include "core/read_errors.h"

namespace quillet::core {

Result<storage::JsonSnippetValue> Codec<storage::JsonSnippetValue>::read(const json::Value& v) {
  if (v.kind() == json::Kind::string) return storage::JsonSnippetValue{v.as_string()};
  if (v.kind() == json::Kind::object) {
    // An object that fails its table, such as {"trigger": "x"}, falls through to the same error as
    // a number; the table's own error is dropped.
    auto object = descriptor<storage::JsonSnippetReplacement>().read_members(v.members(), {});
    if (object) return storage::JsonSnippetValue{std::move(object->replacement)};
  }
  return json::no_untagged_match("JsonSnippetValue");
}

nlohmann::ordered_json Codec<storage::JsonSnippetValue>::write(
    const storage::JsonSnippetValue& value) {
  return value.content;
}

}  // namespace quillet::core

namespace quillet::storage {

core::Result<std::map<std::string, JsonSnippetValue>> read_json_import_snippets(
    std::string_view text) {
  auto file = core::parse_record<JsonImportFormat>(text);
  if (!file) return file.error();
  return std::move(file->snippets);
}

core::Result<std::vector<BeeftextSnippet>> read_beeftext_snippets(std::string_view text) {
  auto file = core::parse_record<BeeftextExport>(text);
  if (!file) return file.error();
  return std::move(file->combos);
}

}  // namespace quillet::storage
