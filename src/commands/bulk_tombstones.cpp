/*
 * Adds, looks up and drops the tombstones of a list of ids. Each function first turns the list
 * into a set, so a repeated id counts once and every stored tombstone needs just one lookup.
 * Adding replaces by id alone, while looking up and dropping also require the file type to match.
 */
#include "commands/bulk_tombstones.h"

#include <algorithm>
#include <set>

#include "bookkeeping/tombstones.h"
#include "core/rfc3339.h"

namespace quillet::commands {

void record_tombstones(const std::filesystem::path& data_dir, const std::vector<std::string>& ids,
                       std::string_view file_type, core::Clock& clock) {
  if (ids.empty()) return;
  const std::set<std::string, std::less<>> removed(ids.begin(), ids.end());
  (void)sync::update_tombstones(data_dir, [&](std::vector<sync::Tombstone>& tombstones) {
    // Old entries go before the new ones are appended, whatever their file type, so each id ends
    // up with exactly one tombstone.
    std::erase_if(tombstones, [&](const sync::Tombstone& t) { return removed.contains(t.id); });
    const std::string now = core::to_rfc3339(clock.utc_now());
    std::set<std::string, std::less<>> written;
    for (const std::string& id : ids) {
      // The insert reports false for a repeat: ids a, b, a append a and then b, both with the same
      // time.
      if (written.insert(id).second) {
        tombstones.push_back(sync::Tombstone{id, now, std::string(file_type)});
      }
    }
  });
}

std::set<std::string, std::less<>> tombstoned_ids(const std::filesystem::path& data_dir,
                                                  const std::vector<std::string>& ids,
                                                  std::string_view file_type) {
  const std::set<std::string, std::less<>> wanted(ids.begin(), ids.end());
  std::set<std::string, std::less<>> found;
  for (const sync::Tombstone& t : sync::load_tombstones(data_dir)) {
    if (t.file_type == file_type && wanted.contains(t.id)) found.insert(t.id);
  }
  return found;
}

void remove_tombstones(const std::filesystem::path& data_dir, const std::vector<std::string>& ids,
                       std::string_view file_type) {
  const std::set<std::string, std::less<>> restored(ids.begin(), ids.end());
  const auto matches = [&](const sync::Tombstone& t) {
    return t.file_type == file_type && restored.contains(t.id);
  };
  const std::vector<sync::Tombstone> current = sync::load_tombstones(data_dir);
  // This test uses a separately loaded list; the update applies the same predicate again to the
  // list it is handed, which may differ by then.
  if (std::none_of(current.begin(), current.end(), matches)) return;
  (void)sync::update_tombstones(data_dir, [&](std::vector<sync::Tombstone>& tombstones) {
    std::erase_if(tombstones, matches);
  });
}

}  // namespace quillet::commands
