/*
 * Hands the record's own field description to the generic record reader and writer, so the JSON
 * form is set in one place. The optional reader settles null itself and passes everything else on,
 * errors included.
 */
#include "clipboard/clipboard_data.h"

namespace quillet::clipboard {

nlohmann::ordered_json write_clipboard_data(const ClipboardData& data) {
  return core::write_record(data);
}

core::Result<ClipboardData> read_clipboard_data_value(const core::json::Value& value) {
  return core::read_record<ClipboardData>(value);
}

core::Result<std::optional<ClipboardData>> read_optional_clipboard_data_value(
    const core::json::Value* value) {
  if (value == nullptr || value->is_null()) return std::optional<ClipboardData>();
  auto data = read_clipboard_data_value(*value);
  if (!data) return data.error();
  return std::optional<ClipboardData>(std::move(*data));
}

}  // namespace quillet::clipboard
