// The three import files: the JSON import, the Beeftext export and CSV.
// Every input goes through each reader as the import commands read a file.
// CSV records written back (every field quoted) read as the same records.
#include "fuzz_target.h"
#include "storage/import_csv.h"
#include "storage/import_entries.h"
#include "storage/import_formats.h"
#include "storage/import_text.h"

namespace {

using namespace quillet;

// Quoting each field keeps commas, quotes and line breaks inside it as data, so the text depends
// on no guess about which fields need quotes. Two fields, a"b and an empty one, become "a""b",""
// and a line end.
std::string written_csv(const std::vector<storage::CsvRecord>& records) {
  std::string out;
  for (const storage::CsvRecord& record : records) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (i > 0) out += ',';
      out += '"';
      for (const char c : record[i]) {
        // A quote inside a field is doubled, or the reader would take it for the field's end.
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const std::string_view text = storage::without_byte_order_mark(bytes);
  if (auto snippets = storage::read_json_import_snippets(text)) {
    // Counted first, because the next line moves the snippets away.
    const std::size_t count = snippets->size();
    fuzz::check(storage::json_import_entries(std::move(*snippets)).size() == count,
                "JSON import entries lost a snippet");
  }
  if (auto combos = storage::read_beeftext_snippets(text)) {
    const std::size_t count = combos->size();
    fuzz::check(storage::beeftext_import_entries(std::move(*combos)).size() == count,
                "Beeftext import entries lost a combo");
  }
  // Takes the bytes with any byte order mark still on, unlike the two readers above.
  const auto csv = storage::csv_file_text(std::string(bytes));
  if (!csv) return 0;
  const std::vector<storage::CsvRecord> records = storage::read_csv_records(*csv);
  // Compares records, not text, since the input may quote fields or end lines differently.
  fuzz::check(storage::read_csv_records(written_csv(records)) == records,
              "CSV records written back read differently");
  for (const storage::ImportEntry& entry : storage::csv_import_entries(*csv).entries) {
    fuzz::check(!entry.abbreviation.empty() && !entry.content.empty(),
                "a CSV entry without abbreviation or content");
    // The flag must agree with the test applied to the content as finally stored in the entry.
    fuzz::check(entry.is_rich_text == storage::looks_like_html(entry.content),
                "a CSV entry's rich-text flag");
  }
  return 0;
}
