/*
 * Reads and writes the unsealed login records through the same generic record code as the
 * templates. Text or bytes become a whole root, a root becomes the file text, and a single login
 * becomes a reply object.
 */
#include "storage/unprotected_password.h"

#include "core/file_out.h"
#include "storage/root_file.h"

namespace quillet::storage {

core::Result<UnprotectedPasswordData> parse_unprotected_password_data(std::string_view text) {
  return core::parse_record<UnprotectedPasswordData>(text);
}

core::Result<UnprotectedPasswordData> parse_unprotected_password_data_bytes(
    std::span<const std::uint8_t> bytes) {
  return core::parse_record_bytes<UnprotectedPasswordData>(bytes);
}

core::Result<std::string> serialize_unprotected_data(const UnprotectedPasswordData& data) {
  return serialize_root(data);
}

nlohmann::ordered_json write_unprotected_password(const UnprotectedPassword& login) {
  return core::write_record(login);
}

}  // namespace quillet::storage

// These pair with the extern declarations that close the header, so the two lists must change
// together.
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::UnprotectedPassword);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::UnprotectedPasswordData);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::UnprotectedPasswordCreate);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::UnprotectedPasswordUpdate);
