// The CSV reader of the snippet import.
//
// Fields are separated by commas; a field that starts with a double quote runs
// to the next lone double quote, keeping commas and line breaks, and two
// double quotes inside it stand for one. A record ends at CR, LF or CR LF;
// blank lines hold no record. Nothing is trimmed, no line is a comment, and
// records may have any number of fields (a header row is the import's to
// tell: import_entries.h). A quote that is
// never closed does not swallow the rest of the file: its record cannot be
// read and is left out, and reading goes on with the line after the one that
// holds the quote. Fields are returned as the text's bytes, not checked for
// UTF-8 (the text itself comes from import_text.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::storage {

using CsvRecord = std::vector<std::string>;

std::vector<CsvRecord> read_csv_records(std::string_view text);

}  // namespace quillet::storage
