// Entry-by-entry work on the data files' text during a sync: merging a local
// and a cloud copy (the later updatedAt wins, tombstoned ids are left out),
// removing tombstoned entries from a downloaded copy, finding a copy's newest
// updatedAt, and reading a data file of the data folder.
//
// Merged files keep the local copy's order, then the entries only the cloud
// had, so that a merge of unchanged copies gives the same text again. The
// vault files are never merged: their local copy is kept as it is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "sync/file_type.h"
#include "sync/tombstone_merge.h"

namespace quillet::sync {

struct MergeResult {
  std::string data;
  std::uint64_t from_local = 0;
  std::uint64_t from_cloud = 0;
  std::uint64_t conflicts = 0;
};

// "Failed to parse local <noun>: ", "Failed to parse cloud <noun>: " (only
// once the local copy parsed) or "Failed to serialize merged <noun>: ".
core::Result<MergeResult> merge_records(FileType type, std::string_view local,
                                        std::string_view cloud, const IdSet& local_ids,
                                        const IdSet& cloud_ids);

// The data without the entries whose id is in `ids`, written anew; the data
// unchanged for an empty set or a vault file. "Failed to parse <noun>: " or
// "Failed to serialize: ".
core::Result<std::string> apply_tombstones(FileType type, std::string_view data, const IdSet& ids);

// The greatest updatedAt text of the entries; none for an empty list, for a
// copy that does not read, and for the vault files.
std::optional<std::string> newest_updated_at(FileType type, std::string_view data);

struct LocalDataFile {
  std::string bytes;
  std::optional<std::string> newest;
};

// None when the file does not exist; "Failed to read file: " and the cause.
core::Result<std::optional<LocalDataFile>> read_local_data_file(
    const std::filesystem::path& data_dir, FileType type);

}  // namespace quillet::sync
