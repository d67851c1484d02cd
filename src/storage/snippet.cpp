/*
 * Connects the snippet records to the shared root-file and record codecs: whole files go through
 * the root functions, single command values through the JSON value functions.
 */
#include "storage/snippet.h"

#include "core/file_out.h"
#include "core/json_write.h"
#include "storage/root_file.h"

namespace quillet::storage {

SnippetData default_snippet_data() {
  return SnippetData{{}, default_settings(), std::nullopt};
}

core::Result<SnippetData> parse_snippet_data(std::string_view text) {
  return parse_root<SnippetData>(text);
}

core::Result<SnippetData> parse_snippet_data_bytes(std::span<const std::uint8_t> bytes) {
  return parse_root_bytes<SnippetData>(bytes);
}

core::Result<std::string> serialize_snippet_data(const SnippetData& data) {
  // No owner fallback is passed, so a root without an owner id is written without "ownerId".
  return serialize_root(data);
}

core::Result<std::vector<Snippet>> read_snippets(const core::json::Value& value) {
  return core::read_value<std::vector<Snippet>>(value);
}

core::Result<std::string> write_snippet(const Snippet& snippet) {
  return core::to_compact(core::write_value(snippet));
}

}  // namespace quillet::storage

// Keep these lines in step with the QUILLET_EXTERN_RECORD_CODEC lines in the header.
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::Snippet);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::SnippetData);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::SnippetCreate);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::SnippetUpdate);
