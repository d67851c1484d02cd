// The three snippet imports that the import commands run, from a file path to
// the reply.
//
// Each reads and parses the whole file first, then takes the snippet store's
// write lock, takes one time stamp, appends one new snippet per entry whose
// abbreviation no snippet has yet (those added by the same import included),
// saves the store once, also when nothing was added, and replies the count.
// Files are read as import_text.h says (byte-order marks, UTF-16 CSV).
// Errors: "Failed to read file: " (JSON, Beeftext; also for text that is not
// UTF-8), "Failed to open file: " (CSV; also when the file cannot be read to
// its end, rather than importing part of it, and when it is not text),
// "Failed to parse JSON: ",
// "Failed to parse Beeftext JSON: ", the store's "Lock error: " (nothing
// added) and "Save error: " (the new snippets stay in memory).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/random.h"
#include "core/record.h"
#include "core/result.h"
#include "storage/storage.h"

namespace quillet::storage {

// The reply of the import commands.
struct ImportResult {
  std::uint64_t count = 0;
  std::string message;  // "Successfully imported {count} snippets[ from Beeftext| from CSV]"
  // What the file offered and was not imported: its abbreviation was taken,
  // or (CSV) the record could make no snippet.
  std::uint64_t skipped = 0;

  static auto describe() {
    using namespace core::fields;
    return record<ImportResult>("ImportResult", field("count", &ImportResult::count),
                                field("message", &ImportResult::message),
                                field("skipped", &ImportResult::skipped));
  }
  friend bool operator==(const ImportResult&, const ImportResult&) = default;
};

// `random` draws the new snippets' ids.
core::Result<ImportResult> import_snippets_json(Storage& storage, const std::filesystem::path& file,
                                                core::Random& random);
core::Result<ImportResult> import_snippets_beeftext(Storage& storage,
                                                    const std::filesystem::path& file,
                                                    core::Random& random);
core::Result<ImportResult> import_snippets_csv(Storage& storage, const std::filesystem::path& file,
                                               core::Random& random);

}  // namespace quillet::storage
