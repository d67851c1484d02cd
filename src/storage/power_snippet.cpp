/*
 * Reads the power snippet root record from text or bytes, and writes the root as file text or one
 * snippet as a JSON object, all by the field tables in the header.
 */
#include "storage/power_snippet.h"

#include "core/file_out.h"
#include "storage/root_file.h"

namespace quillet::storage {

core::Result<PowerSnippetData> parse_power_snippet_data(std::string_view text) {
  return core::parse_record<PowerSnippetData>(text);
}

core::Result<PowerSnippetData> parse_power_snippet_data_bytes(std::span<const std::uint8_t> bytes) {
  return core::parse_record_bytes<PowerSnippetData>(bytes);
}

core::Result<std::string> serialize_power_data(const PowerSnippetData& data) {
  return serialize_root(data);
}

nlohmann::ordered_json write_power_snippet(const PowerSnippet& snippet) {
  return core::write_record(snippet);
}

}  // namespace quillet::storage

// The header declares these codecs extern, so each record declared there needs its matching
// instance here.
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::PowerSnippet);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::PowerSnippetData);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::PowerSnippetCreate);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::PowerSnippetUpdate);
