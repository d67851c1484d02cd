// Entry-by-entry work on the data files' text during a sync: merging a local
// and a cloud copy (the later updatedAt wins, tombstoned ids are left out),
// removing tombstoned entries from a downloaded copy, finding a copy's newest
// updatedAt, and reading a data file of the data folder.
//
// A tombstone leaves out the records of its id that were not changed after
// it (tombstone_merge.h: a record restored or edited after its deletion
// lives). A merge leans to one copy: that copy's entry wins when both have an id with
// the same updatedAt, its root fields are kept (the snippets' settings; its
// owner id, or the other's when it has none), and the merged file keeps its
// order, then the entries only the other had, so that a merge of unchanged
// copies gives the same text again. The vault files are never merged: their
// local copy is kept as it is.
//
// Error texts quote none of the copies' text, which may carry passwords.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bookkeeping/file_type.h"
#include "core/result.h"
#include "sync/tombstone_merge.h"

namespace quillet::sync {

struct MergeResult {
  std::string data;
  std::uint64_t from_local = 0;
  std::uint64_t from_cloud = 0;
  std::uint64_t conflicts = 0;
  // Whether the merged file holds anything the cloud copy lacks, or lacks
  // entries the cloud copy holds: it then needs uploading.
  bool differs_from_cloud = false;
};

enum class MergeLean { local, cloud };

// "Failed to parse local <noun>: ", "Failed to parse cloud <noun>: " (only
// once the local copy parsed) or "Failed to serialize merged <noun>: ".
core::Result<MergeResult> merge_records(FileType type, std::string_view local,
                                        std::string_view cloud, const TombstoneTimes& local_ids,
                                        const TombstoneTimes& cloud_ids,
                                        MergeLean lean = MergeLean::local);

// Whether a copy reads as the file it claims to be, the way its reader reads
// it: an entry file as the store reads it, vault.json and vault_config.json as
// the vault's file readers do (without opening the vault). The reader's error
// otherwise, which quotes none of the text.
core::Status check_data_file(FileType type, std::string_view bytes);
// check_data_file of a downloaded copy; "Failed to parse cloud <noun>: " and
// the reader's error.
core::Status check_cloud_copy(FileType type, std::string_view bytes);

// The data without the entries that the tombstones remove, written anew; the
// data unchanged for no tombstones or a vault file. "Failed to parse <noun>: "
// or "Failed to serialize: ".
core::Result<std::string> apply_tombstones(FileType type, std::string_view data,
                                           const TombstoneTimes& ids);

// The ids of the entries; none for a copy that does not read and for the
// vault files.
std::vector<std::string> entry_ids(FileType type, std::string_view data);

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
