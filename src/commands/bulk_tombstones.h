// The tombstones of records removed or brought back in bulk, each kept in one
// locked write of tombstones.json so that a sync pass never loses them.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"

namespace quillet::commands {

// Replaces any tombstone of each id by a new one stamped now, in the order
// given. A failure to write the file is ignored, as for a single delete.
void record_tombstones(const std::filesystem::path& data_dir, const std::vector<std::string>& ids,
                       std::string_view file_type, core::Clock& clock);

// Of the ids, those that a tombstone of this file type names.
std::set<std::string, std::less<>> tombstoned_ids(const std::filesystem::path& data_dir,
                                                  const std::vector<std::string>& ids,
                                                  std::string_view file_type);

// Drops the tombstones of the ids that carry this file type; the file is not
// written when none of them has one.
void remove_tombstones(const std::filesystem::path& data_dir, const std::vector<std::string>& ids,
                       std::string_view file_type);

}  // namespace quillet::commands
