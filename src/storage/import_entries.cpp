/*
 * Turns the parsed content of the JSON, Beeftext and CSV imports into one list type, so that later
 * steps need not know the source. JSON and Beeftext entries arrive already parsed and are only
 * rearranged, always as plain text. CSV starts from the file's text: it is split into records, a
 * header row is dropped, unusable records are skipped, and the content is tested for HTML markers.
 */
#include "storage/import_entries.h"

#include <algorithm>
#include <array>
#include <span>

#include "core/unicode.h"
#include "core/utf8.h"
#include "storage/import_csv.h"

namespace quillet::storage {
namespace {

// Markers must be lower-case, as they are sought in lower-cased content. "<p " catches a tag with
// attributes without also matching "<pre>". Keep the array size equal to the number of entries: a
// spare slot would be an empty marker, which every content contains.
constexpr std::array<std::string_view, 47> kHtmlMarkers = {
    "<p>",     "<p ",   "</p>",   "<div>",  "<div ",   "</div>",   "<span>",   "<span ",
    "</span>", "<br>",  "<br/>",  "<br />", "<b>",     "</b>",     "<strong>", "</strong>",
    "<i>",     "</i>",  "<em>",   "</em>",  "<u>",     "</u>",     "<a ",      "</a>",
    "<ul>",    "</ul>", "<ol>",   "</ol>",  "<li>",    "</li>",    "<h1>",     "<h2>",
    "<h3>",    "<h4>",  "<h5>",   "<h6>",   "<table>", "</table>", "<tr>",     "<td>",
    "<img ",   "<img>", "&nbsp;", "&amp;",  "&lt;",    "&gt;",     "&quot;"};

// The names a header row gives the two columns: the snippet's own, Beeftext's
// and those of the JSON import.
constexpr std::array<std::string_view, 3> kAbbreviationNames = {"abbreviation", "keyword",
                                                                "trigger"};
constexpr std::array<std::string_view, 3> kContentNames = {"content", "snippet", "replacement"};

// The field is trimmed and lower-cased but the names are not, so they must be listed in lower
// case: " Keyword " matches "keyword".
bool names_column(std::string_view field, std::span<const std::string_view> names) {
  const std::string name = core::to_lower(core::trim_white_space(field));
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool is_csv_header(const CsvRecord& record) {
  return record.size() >= 2 && names_column(record[0], kAbbreviationNames) &&
         names_column(record[1], kContentNames);
}

const ImportFormat& json_import_format() {
  // Being static, the format outlives every caller's reference.
  static const ImportFormat format{{"imported"}, " snippets"};
  return format;
}

const ImportFormat& beeftext_import_format() {
  static const ImportFormat format{{"imported", "beeftext"}, " snippets from Beeftext"};
  return format;
}

const ImportFormat& csv_import_format() {
  static const ImportFormat format{{"imported", "csv"}, " snippets from CSV"};
  return format;
}

bool looks_like_html(std::string_view content) {
  // The markers are ASCII, and no other character lower-cases to an ASCII
  // letter that could complete one (only U+212A gives "k", U+0130 gives "i"
  // followed by a combining dot), so ASCII lower-casing finds the same markers
  // as full Unicode lower-casing.
  std::string lower(core::trim_white_space(content));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return std::any_of(kHtmlMarkers.begin(), kHtmlMarkers.end(), [&](std::string_view marker) {
    return lower.find(marker) != std::string::npos;
  });
}

std::vector<ImportEntry> json_import_entries(std::map<std::string, JsonSnippetValue> snippets) {
  std::vector<ImportEntry> entries;
  entries.reserve(snippets.size());
  for (auto& [abbreviation, value] : snippets) {
    // A map's keys are const, so the abbreviation is copied twice and only the content is moved.
    // Entries come out in key order.
    entries.push_back({abbreviation, abbreviation, std::move(value.content), false});
  }
  return entries;
}

std::vector<ImportEntry> beeftext_import_entries(std::vector<BeeftextSnippet> combos) {
  std::vector<ImportEntry> entries;
  entries.reserve(combos.size());
  for (auto& combo : combos) {
    // The keyword is copied here, not moved, because the next line still needs it as the
    // abbreviation.
    std::string name = combo.name ? std::move(*combo.name) : combo.keyword;
    entries.push_back({std::move(name), std::move(combo.keyword), std::move(combo.snippet), false});
  }
  return entries;
}

CsvImportEntries csv_import_entries(std::string_view file_text) {
  CsvImportEntries found;
  std::vector<ImportEntry>& entries = found.entries;
  std::vector<CsvRecord> records = read_csv_records(file_text);
  if (!records.empty() && is_csv_header(records.front())) records.erase(records.begin());
  for (auto& record : records) {
    // Counted before any check, so skipped records are included: a header and three rows, one of
    // them with a single field, give records 3 and two entries.
    ++found.records;
    const bool readable = std::all_of(record.begin(), record.end(), [](const std::string& field) {
      return core::is_valid_utf8(field);
    });
    if (!readable || record.size() < 2) continue;
    const std::string abbreviation(core::trim_white_space(record[0]));
    std::string& content = record[1];
    // The abbreviation is tested after trimming, the content as written, so a content of one space
    // is kept.
    if (abbreviation.empty() || content.empty()) continue;
    // Must be worked out before the content is moved into the entry.
    const bool rich = looks_like_html(content);
    entries.push_back({abbreviation, abbreviation, std::move(content), rich});
  }
  return found;
}

}  // namespace quillet::storage
