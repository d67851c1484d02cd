// The local tombstone file tombstones.json: one entry per locally deleted
// record, so that the next sync does not bring the record back.
//
// load_tombstones never fails: a missing, unreadable or malformed file is an
// empty list, and one that exists is first moved aside so that no write
// replaces what it held (sync/bookkeeping_file.h; when it cannot be moved,
// the writes fail with "Failed to write tombstones: " instead). The older
// form of the file, a `tombstones` list of plain ids, is read too
// (parse_tombstones). Every read that is written back (update_tombstones,
// record_tombstone) and every save holds the file's process-wide mutex, so a
// delete and a sync pass never lose each other's tombstones.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/record.h"
#include "core/record_codec_instance.h"
#include "core/result.h"

namespace quillet::sync {

struct Tombstone {
  std::string id;
  std::string deleted_at;
  // The FileType name of the file the record lived in; plain text.
  std::string file_type;

  static auto describe() {
    using namespace core::fields;
    return record<Tombstone>("Tombstone", field("id", &Tombstone::id),
                             field("deletedAt", &Tombstone::deleted_at),
                             field("fileType", &Tombstone::file_type));
  }
  friend bool operator==(const Tombstone&, const Tombstone&) = default;
};

struct TombstoneData {
  std::vector<Tombstone> tombstones;

  static auto describe() {
    using namespace core::fields;
    return record<TombstoneData>("TombstoneData", field("tombstones", &TombstoneData::tombstones));
  }
  friend bool operator==(const TombstoneData&, const TombstoneData&) = default;
};

std::filesystem::path tombstones_path(const std::filesystem::path& data_dir);

// The tombstones of a tombstones.json text, in either form: the list of
// Tombstone records, or the older list of plain ids that older clients (and
// the cloud's copies of their files) hold. A plain id is a deletion in every
// entry file (snippets, genius snippets, power snippets, unprotected
// passwords, templates), dated `legacy_deleted_at` (for a local file, the
// time it was last written). The reader's error of the record form otherwise.
core::Result<std::vector<Tombstone>> parse_tombstones(std::string_view text,
                                                      core::UtcTime legacy_deleted_at);

std::vector<Tombstone> load_tombstones(const std::filesystem::path& data_dir);
// "Failed to create directory: ", "Failed to serialize: " or "Failed to write
// tombstones: " followed by the cause.
core::Status save_tombstones(const std::filesystem::path& data_dir,
                             const std::vector<Tombstone>& tombstones);
// The file text of a TombstoneData holding the list.
core::Result<std::string> serialize_tombstones(const std::vector<Tombstone>& tombstones);
// Loads the list, lets `change` edit it and saves it, under the file's mutex.
core::Status update_tombstones(const std::filesystem::path& data_dir,
                               const std::function<void(std::vector<Tombstone>&)>& change);
// Replaces any tombstone of the id (whatever its file type) by a new one at the
// end of the list, stamped now; the errors of save_tombstones.
core::Status record_tombstone(const std::filesystem::path& data_dir, std::string_view id,
                              std::string_view file_type, core::Clock& clock);

}  // namespace quillet::sync

QUILLET_EXTERN_RECORD_CODEC(quillet::sync::Tombstone);
QUILLET_EXTERN_RECORD_CODEC(quillet::sync::TombstoneData);
