#include "storage/import_entries.h"

#include <algorithm>
#include <array>

#include "core/utf8.h"
#include "storage/import_csv.h"

namespace quillet::storage {
namespace {

constexpr std::array<std::string_view, 47> kHtmlMarkers = {
    "<p>",     "<p ",   "</p>",   "<div>",  "<div ",   "</div>",   "<span>",   "<span ",
    "</span>", "<br>",  "<br/>",  "<br />", "<b>",     "</b>",     "<strong>", "</strong>",
    "<i>",     "</i>",  "<em>",   "</em>",  "<u>",     "</u>",     "<a ",      "</a>",
    "<ul>",    "</ul>", "<ol>",   "</ol>",  "<li>",    "</li>",    "<h1>",     "<h2>",
    "<h3>",    "<h4>",  "<h5>",   "<h6>",   "<table>", "</table>", "<tr>",     "<td>",
    "<img ",   "<img>", "&nbsp;", "&amp;",  "&lt;",    "&gt;",     "&quot;"};

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// The code point of the well-formed sequence at the start of `bytes`.
char32_t decode(std::string_view bytes, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (length == 1) return byte(0);
  char32_t c = byte(0) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(i) & 0x3F);
  return c;
}

bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

const ImportFormat& json_import_format() {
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

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length =
        std::min(sequence_length(static_cast<unsigned char>(text.front())), text.size());
    if (!is_white_space(decode(text, length))) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && is_continuation(text[start])) --start;
    if (!is_white_space(decode(text.substr(start), text.size() - start))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

bool looks_like_html(std::string_view content) {
  // The markers are ASCII, and no other character lower-cases to an ASCII
  // letter that could complete one (only U+212A gives "k", U+0130 gives "i"
  // followed by a combining dot), so ASCII lower-casing finds the same markers
  // as full Unicode lower-casing.
  std::string lower(trim_white_space(content));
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
    entries.push_back({abbreviation, abbreviation, std::move(value.content), false});
  }
  return entries;
}

std::vector<ImportEntry> beeftext_import_entries(std::vector<BeeftextSnippet> combos) {
  std::vector<ImportEntry> entries;
  entries.reserve(combos.size());
  for (auto& combo : combos) {
    std::string name = combo.name ? std::move(*combo.name) : combo.keyword;
    entries.push_back({std::move(name), std::move(combo.keyword), std::move(combo.snippet), false});
  }
  return entries;
}

std::vector<ImportEntry> csv_import_entries(std::string_view file_text) {
  std::vector<ImportEntry> entries;
  for (auto& record : read_csv_records(file_text)) {
    const bool readable = std::all_of(record.begin(), record.end(), [](const std::string& field) {
      return core::is_valid_utf8(field);
    });
    if (!readable || record.size() < 2) continue;
    const std::string abbreviation(trim_white_space(record[0]));
    std::string& content = record[1];
    if (abbreviation.empty() || content.empty()) continue;
    const bool rich = looks_like_html(content);
    entries.push_back({abbreviation, abbreviation, std::move(content), rich});
  }
  return entries;
}

}  // namespace quillet::storage
