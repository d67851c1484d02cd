#include "storage/import_csv.h"

namespace quillet::storage {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool ends_record(char c) {
  return c == '\r' || c == '\n';
}

// Reads one record from `text` at `pos`, which stands on its first byte, and
// leaves `pos` after the record's line end.
CsvRecord read_record(std::string_view text, std::size_t& pos) {
  CsvRecord record;
  for (;;) {
    std::string field;
    if (pos < text.size() && text[pos] == '"') {
      ++pos;
      while (pos < text.size()) {
        if (text[pos] != '"') {
          field += text[pos++];
        } else if (pos + 1 < text.size() && text[pos + 1] == '"') {
          field += '"';
          pos += 2;
        } else {
          ++pos;
          break;
        }
      }
    }
    // Unquoted text, or what follows a closing quote, belongs to the field too.
    while (pos < text.size() && text[pos] != ',' && !ends_record(text[pos])) field += text[pos++];
    record.push_back(std::move(field));
    if (pos < text.size() && text[pos] == ',') {
      ++pos;
      continue;
    }
    break;
  }
  if (pos < text.size() && text[pos] == '\r') ++pos;
  if (pos < text.size() && text[pos] == '\n') ++pos;
  return record;
}

}  // namespace

std::vector<CsvRecord> read_csv_records(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<CsvRecord> records;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (ends_record(text[pos])) {
      ++pos;
      continue;
    }
    records.push_back(read_record(text, pos));
  }
  return records;
}

}  // namespace quillet::storage
