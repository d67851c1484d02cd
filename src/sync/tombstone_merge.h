// Working with tombstone lists during a sync: reading the cloud copy, merging
// it into the local list, pruning old tombstones and collecting the ids of
// one file type. The local file itself is sync/tombstones.h.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bookkeeping/tombstones.h"
#include "core/clock.h"
#include "core/result.h"

namespace quillet::sync {

// The tombstoned ids of one file type, each with the latest deletedAt among
// its tombstones.
using TombstoneTimes = std::unordered_map<std::string, std::string>;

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
// The tombstones whose fileType is exactly `file_type_name`.
TombstoneTimes tombstones_of_type(const std::vector<Tombstone>& tombstones,
                                  std::string_view file_type_name);
// Whether a tombstone removes the record of this id and updatedAt: a record
// restored or edited after its deletion (updatedAt later than the
// tombstone's deletedAt) lives. Both times are compared as instants when
// both read as RFC 3339, else as texts.
bool removed_by_tombstone(const TombstoneTimes& tombstones, const std::string& id,
                          std::string_view updated_at);

}  // namespace quillet::sync
