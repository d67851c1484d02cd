/*
 * Writes a parsed template as ordered JSON by its field table, and instantiates its codec.
 */
#include "storage/parsed_template.h"

#include "core/file_out.h"

namespace quillet::storage {

nlohmann::ordered_json serialize_parsed_template(const ParsedTemplate& parsed) {
  return core::write_record(parsed);
}

}  // namespace quillet::storage

QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::ParsedTemplate);
