// The settings, as a command argument or the member of snippets.json gives
// them: a value that reads is written and read again to the same settings.
#include "storage/settings.h"

#include "core/json_parse.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  const auto value = core::json::parse(fuzz::as_text(data, size));
  if (!value) return 0;
  (void)storage::read_ignored_windows_value(*value);
  const auto settings = storage::read_settings(*value);
  if (!settings) return 0;
  const auto written = storage::write_settings(*settings);
  fuzz::check(written.ok(), "read settings cannot be written");
  const auto reread = core::json::parse(*written);
  fuzz::check(reread.ok(), "written settings are not JSON");
  const auto again = storage::read_settings(*reread);
  fuzz::check(again.ok() && *again == *settings, "settings read back differ");
  return 0;
}
