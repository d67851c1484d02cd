/*
 * Turns template records into JSON and back by handing each call to the generic record code; whole
 * roots go through serialize_root, single templates through write_record.
 */
#include "storage/template.h"

#include "core/file_out.h"
#include "storage/root_file.h"

namespace quillet::storage {

core::Result<TemplateData> parse_template_data(std::string_view text) {
  return core::parse_record<TemplateData>(text);
}

core::Result<TemplateData> parse_template_data_bytes(std::span<const std::uint8_t> bytes) {
  return core::parse_record_bytes<TemplateData>(bytes);
}

core::Result<std::string> serialize_template_data(const TemplateData& data) {
  return serialize_root(data);
}

nlohmann::ordered_json write_template(const Template& item) {
  return core::write_record(item);
}

}  // namespace quillet::storage

// One line for each extern codec declaration at the end of the header; a record type added there
// needs its line here.
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::Template);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::TemplateData);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::TemplateCreate);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::TemplateUpdate);
