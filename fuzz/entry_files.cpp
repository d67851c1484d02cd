// The five entry files (snippets, templates, genius snippets, power snippets,
// unprotected passwords): each input is read as every kind. A text that
// reads is written and read again, and the second writing must equal the
// first; a text that the fast reader takes must read to the same record
// through the document.
#include "fuzz_target.h"
#include "storage/genius_snippet.h"
#include "storage/power_snippet.h"
#include "storage/root_file.h"
#include "storage/snippet.h"
#include "storage/template.h"
#include "storage/unprotected_password.h"

namespace {

using namespace quillet;

template <class Root>
void round_trip(std::string_view text) {
  const auto fast = core::parse_record_fast<Root>(text);
  const auto read = storage::parse_root<Root>(text);
  if (!read) {
    fuzz::check(!fast, "the fast reader takes a text that the document refuses");
    return;
  }
  const auto written = storage::serialize_root(*read);
  fuzz::check(written.ok(), "a record read from a file cannot be written");
  if (fast) {
    const auto via_document = core::parse_record_via_document<Root>(text);
    fuzz::check(via_document.ok(), "the document refuses what the fast reader took");
    fuzz::check(storage::serialize_root(*via_document).value() == *written,
                "the fast reader and the document read different records");
  }
  const auto again = storage::parse_root<Root>(*written);
  fuzz::check(again.ok(), "a written file does not read");
  fuzz::check(storage::serialize_root(*again).value() == *written,
              "a file read back is written differently");
  const auto owned = storage::serialize_root(*read, std::string("owner"));
  fuzz::check(owned.ok() && storage::parse_root<Root>(*owned).ok(),
              "a file written with an owner does not read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  round_trip<storage::SnippetData>(text);
  round_trip<storage::TemplateData>(text);
  round_trip<storage::GeniusSnippetData>(text);
  round_trip<storage::PowerSnippetData>(text);
  round_trip<storage::UnprotectedPasswordData>(text);
  return 0;
}
