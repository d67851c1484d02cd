#include "storage/import_csv.h"

#include <optional>

namespace quillet::storage {
namespace {

bool ends_record(char c) {
  return c == '\r' || c == '\n';
}

// The position after the line end that follows `from` (CR LF counting as
// one), or the end of the text.
std::size_t after_line(std::string_view text, std::size_t from) {
  const std::size_t end = text.find_first_of("\r\n", from);
  if (end == std::string_view::npos) return text.size();
  if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return end + 2;
  return end + 1;
}

// Reads one record from `text` at `pos`, which stands on its first byte, and
// leaves `pos` after the record's line end. None when the text ends inside a
// quoted field: `pos` is then the start of the line after the one holding
// the field's opening quote.
std::optional<CsvRecord> read_record(std::string_view text, std::size_t& pos) {
  CsvRecord record;
  for (;;) {
    std::string field;
    if (pos < text.size() && text[pos] == '"') {
      const std::size_t opening = pos++;
      bool closed = false;
      while (pos < text.size() && !closed) {
        if (text[pos] != '"') {
          field += text[pos++];
        } else if (pos + 1 < text.size() && text[pos + 1] == '"') {
          field += '"';
          pos += 2;
        } else {
          ++pos;
          closed = true;
        }
      }
      if (!closed) {
        pos = after_line(text, opening);
        return std::nullopt;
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
  std::vector<CsvRecord> records;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (ends_record(text[pos])) {
      ++pos;
      continue;
    }
    if (auto record = read_record(text, pos)) records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace quillet::storage
