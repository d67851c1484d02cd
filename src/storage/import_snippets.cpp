/*
 * Runs an import from file path to reply. The three entry points differ in how they read the file
 * and turn it into entries; all end in add_entries, which filters and appends them inside one
 * store change. Reading and parsing come first, so a bad file returns its error before the store
 * is touched.
 */
#include "storage/import_snippets.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/ids.h"
#include "core/rfc3339.h"
#include "core/utf8.h"
#include "storage/import_entries.h"
#include "storage/import_formats.h"
#include "storage/import_text.h"

namespace quillet::storage {
namespace {

// The text of a JSON or Beeftext import file, without a byte-order mark.
core::Result<std::string> read_text_file(const std::filesystem::path& file) {
  auto bytes = core::read_file(file);
  if (!bytes) return bytes.error().prefixed("Failed to read file: ");
  // Copied into an owned string because the view points into the local bytes. The mark has to go
  // before parsing, since the JSON reader treats it as an error.
  std::string text(without_byte_order_mark(*bytes));
  if (!core::is_valid_utf8(text)) {
    return core::Error("Failed to read file: stream did not contain valid UTF-8");
  }
  return text;
}

// Appends the entries whose abbreviation is free to the snippet store and
// saves it once; of the `offered` records of the file the others are skipped.
core::Result<ImportResult> add_entries(Storage& storage, std::vector<ImportEntry> entries,
                                       std::uint64_t offered, const ImportFormat& format,
                                       core::Random& random) {
  std::uint64_t count = 0;
  core::Status changed = storage.snippets_store().change([&](SnippetData& root) {
    // Read once before the loop, so all snippets of one import carry equal creation and update
    // times.
    const std::string now = core::to_rfc3339(storage.services().clock.utc_now());
    std::vector<Snippet>& list = root.snippets;
    // Holds its own copies of the abbreviations, so push_back may reallocate the list without
    // harming the lookup.
    std::unordered_set<std::string> taken;
    taken.reserve(list.size() + entries.size());
    for (const Snippet& snippet : list) taken.insert(snippet.abbreviation);
    for (ImportEntry& entry : entries) {
      // The insert both tests and claims the abbreviation, so the first of two equal entries wins.
      // With "a" stored and "a", "b", "b" offered, one snippet is added and two are skipped. It
      // must run before the abbreviation is moved out below.
      if (!taken.insert(entry.abbreviation).second) continue;
      Snippet snippet;
      snippet.id = core::new_uuid_v4(random);
      snippet.name = std::move(entry.name);
      snippet.abbreviation = std::move(entry.abbreviation);
      snippet.content = std::move(entry.content);
      snippet.tags = format.tags;
      snippet.created_at = now;
      snippet.updated_at = now;
      snippet.is_rich_text = entry.is_rich_text;
      list.push_back(std::move(snippet));
      ++count;
    }
  });
  if (!changed) return changed.error();
  // The subtraction is unsigned: callers must pass an offered number no smaller than the entry
  // list, or it wraps.
  return ImportResult{
      count, "Successfully imported " + std::to_string(count) + std::string(format.message_suffix),
      offered - count};
}

}  // namespace

core::Result<ImportResult> import_snippets_json(Storage& storage, const std::filesystem::path& file,
                                                core::Random& random) {
  auto text = read_text_file(file);
  if (!text) return text.error();
  auto snippets = read_json_import_snippets(*text);
  if (!snippets) return snippets.error().prefixed("Failed to parse JSON: ");
  std::vector<ImportEntry> entries = json_import_entries(std::move(*snippets));
  // Taken before the list is moved into the call.
  const std::uint64_t offered = entries.size();
  return add_entries(storage, std::move(entries), offered, json_import_format(), random);
}

core::Result<ImportResult> import_snippets_beeftext(Storage& storage,
                                                    const std::filesystem::path& file,
                                                    core::Random& random) {
  auto text = read_text_file(file);
  if (!text) return text.error();
  auto combos = read_beeftext_snippets(*text);
  if (!combos) return combos.error().prefixed("Failed to parse Beeftext JSON: ");
  // Counted from the parsed combos, before they are moved from, so a combo that yields no entry
  // would still show up as skipped.
  const std::uint64_t offered = combos->size();
  return add_entries(storage, beeftext_import_entries(std::move(*combos)), offered,
                     beeftext_import_format(), random);
}

core::Result<ImportResult> import_snippets_csv(Storage& storage, const std::filesystem::path& file,
                                               core::Random& random) {
  // A file that opens but cannot be read to its end fails here too, rather
  // than importing part of it as if it ended early.
  auto bytes = core::read_file(file);
  if (!bytes) return bytes.error().prefixed("Failed to open file: ");
  auto text = csv_file_text(std::move(*bytes));
  if (!text) return text.error().prefixed("Failed to open file: ");
  CsvImportEntries found = csv_import_entries(*text);
  // The record count is passed rather than the entry count, so records that made no entry are
  // reported as skipped.
  return add_entries(storage, std::move(found.entries), found.records, csv_import_format(), random);
}

}  // namespace quillet::storage
