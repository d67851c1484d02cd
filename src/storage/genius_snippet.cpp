/*
 * Binds the genius snippet records to the shared record codec: reading goes through the generic
 * parsers, the file text through serialize_root, and a single snippet through write_record, which
 * yields a JSON value instead of text.
 */
#include "storage/genius_snippet.h"

#include "core/file_out.h"
#include "storage/root_file.h"

namespace quillet::storage {

core::Result<GeniusSnippetData> parse_genius_snippet_data(std::string_view text) {
  return core::parse_record<GeniusSnippetData>(text);
}

core::Result<GeniusSnippetData> parse_genius_snippet_data_bytes(
    std::span<const std::uint8_t> bytes) {
  return core::parse_record_bytes<GeniusSnippetData>(bytes);
}

core::Result<std::string> serialize_genius_data(const GeniusSnippetData& data) {
  return serialize_root(data);
}

nlohmann::ordered_json serialize_genius_snippet(const GeniusSnippet& snippet) {
  return core::write_record(snippet);
}

}  // namespace quillet::storage

// Each type declared with QUILLET_EXTERN_RECORD_CODEC in the header has its matching instance
// here.
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::GeniusSnippet);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::GeniusSnippetData);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::GeniusSnippetCreate);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::GeniusSnippetUpdate);
