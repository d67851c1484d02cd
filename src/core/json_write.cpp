/*
 * Turns a document into text through nlohmann's strict dump, whose type_error for invalid UTF-8
 * becomes an error result.
 */
#include "core/json_write.h"

#include <nlohmann/json.hpp>

namespace quillet::core {
namespace {

Result<std::string> dump(const nlohmann::ordered_json& value, int indent) {
  try {
    return value.dump(indent, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::type_error&) {
    return Error(std::string(kInvalidUtf8WriterError));
  }
}

}  // namespace

Result<std::string> to_file_text(const nlohmann::ordered_json& value) {
  return dump(value, 2);
}

Result<std::string> to_compact(const nlohmann::ordered_json& value) {
  // A negative indent selects nlohmann's form without line breaks; 0 would still break lines.
  return dump(value, -1);
}

}  // namespace quillet::core
