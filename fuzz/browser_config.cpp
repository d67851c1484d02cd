// The configuration of a browser automation run, as a power snippet's
// browser step holds it: what reads is written and read back the same, and
// a text that the fast reader takes reads to the same configuration through
// the document.
#include "storage/browser_config.h"

#include "core/record.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  using storage::BrowserConfig;
  const std::string_view text = fuzz::as_text(data, size);
  const auto read = core::parse_record<BrowserConfig>(text);
  if (!read) return 0;
  if (const auto fast = core::parse_record_fast<BrowserConfig>(text)) {
    fuzz::check(*fast == *read, "the fast reader and the document read different configurations");
  }
  for (const bool indented : {true, false}) {
    const auto written = indented ? core::file_text(*read) : core::compact_text(*read);
    fuzz::check(written.ok(), "a configuration cannot be written");
    const auto again = core::parse_record<BrowserConfig>(*written);
    fuzz::check(again.ok() && *again == *read, "a configuration read back differs");
  }
  return 0;
}
