// Working with tombstone lists during a sync: reading the cloud copy, merging
// it into the local list, pruning old tombstones and collecting the ids of
// one file type. The local file itself is sync/tombstones.h.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "bookkeeping/tombstones.h"

namespace quillet::sync {

using IdSet = std::unordered_set<std::string>;

// Tombstones older than this are dropped by prune_tombstones.
inline constexpr std::chrono::seconds kTombstoneLifetime{2'592'000};

// The downloaded cloud copy: the tombstone file format, string values
// checked as UTF-8. The legacy form, whose `tombstones` array holds plain id
// texts, gives a tombstone of every entry file type per id, stamped `now`.
// The JSON reader's message otherwise.
core::Result<std::vector<Tombstone>> parse_tombstone_data_bytes(std::string_view bytes,
                                                                std::string_view now);

// The plain ids of the legacy form's `tombstones` array, when `value` has that
// form.
std::optional<std::vector<std::string>> legacy_tombstone_ids(const core::json::Value& value);

// Adds the cloud tombstones to the local list; for an id and file type on
// both sides the later deletedAt (compared as text) wins, on a tie the local
// one.
void merge_tombstones(std::vector<Tombstone>& local, const std::vector<Tombstone>& cloud);
// Drops the tombstones whose deletedAt is not after now minus 30 days.
void prune_tombstones(std::vector<Tombstone>& tombstones, core::UtcTime now);
// The ids of the tombstones whose fileType is exactly `file_type_name`.
IdSet tombstone_ids_of_type(const std::vector<Tombstone>& tombstones,
                            std::string_view file_type_name);

}  // namespace quillet::sync
