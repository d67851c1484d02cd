// What each import file gives: the snippets it offers, before the store is
// looked at.
//
// Every format's entries become `ImportEntry` values (name, abbreviation,
// content, rich-text flag); `ImportFormat` holds what else differs between the
// formats: the tags of the new snippets and the words of the reply. CSV
// records that cannot make a snippet (not valid UTF-8, fewer than two fields,
// a blank abbreviation, an empty content) are left out here; which entries
// are new is decided against the store (import_snippets.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "storage/import_csv.h"
#include "storage/import_formats.h"

namespace quillet::storage {

struct ImportEntry {
  std::string name;
  std::string abbreviation;
  std::string content;
  bool is_rich_text = false;

  friend bool operator==(const ImportEntry&, const ImportEntry&) = default;
};

struct ImportFormat {
  std::vector<std::string> tags;
  // Put after "Successfully imported {count}" in the reply.
  std::string_view message_suffix;
};

const ImportFormat& json_import_format();
const ImportFormat& beeftext_import_format();
const ImportFormat& csv_import_format();

// Name and abbreviation are the key, the content the value's.
std::vector<ImportEntry> json_import_entries(std::map<std::string, JsonSnippetValue> snippets);

// In file order; the name is the combo's name, or its keyword when it has none.
std::vector<ImportEntry> beeftext_import_entries(std::vector<BeeftextSnippet> combos);

// In file order; the abbreviation is the first field trimmed, the content the
// second field as written, rich text when it looks like HTML. A first record
// that is a header row (is_csv_header) gives no snippet; `records` counts
// every other record read, those left out too.
struct CsvImportEntries {
  std::vector<ImportEntry> entries;
  std::uint64_t records = 0;
};
CsvImportEntries csv_import_entries(std::string_view file_text);

// Whether the record names the two columns: its first field, trimmed and in
// any case, "abbreviation", "keyword" or "trigger", and its second "content",
// "snippet" or "replacement".
bool is_csv_header(const CsvRecord& record);

// True when the content, trimmed and lower-cased, holds one of the HTML
// markers (tags such as "<p>", "<br />", "</a>" and the entities "&nbsp;",
// "&amp;", "&lt;", "&gt;", "&quot;").
bool looks_like_html(std::string_view content);

}  // namespace quillet::storage
