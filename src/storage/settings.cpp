/*
 * Converts settings between the record and JSON by way of the field tables, and supplies the
 * defaults those tables and the member initialisers share.
 */
#include "storage/settings.h"

#include "core/file_out.h"
#include "core/json_write.h"

namespace quillet::storage {

std::string default_create_snippet_shortcut() {
  return "Alt+Shift+S";
}
std::string default_keyboard_inverter_trigger_key() {
  return "F7";
}
std::string default_keyboard_inverter_layout() {
  return "QWERTY";
}

Settings default_settings() {
  // The values come from the member initialisers; describe() states defaults again for absent
  // keys, so change both together.
  return Settings{};
}

core::Result<Settings> read_settings(const core::json::Value& value) {
  return core::read_value<Settings>(value);
}

core::Result<std::vector<IgnoredWindow>> read_ignored_windows_value(
    const core::json::Value& value) {
  return core::read_value<std::vector<IgnoredWindow>>(value);
}

core::Result<std::string> write_settings(const Settings& settings) {
  return core::to_compact(core::write_value(settings));
}

}  // namespace quillet::storage

QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::IgnoredWindow);
QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::Settings);
