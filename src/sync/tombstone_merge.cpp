/*
 * Turns downloaded tombstone bytes into a list, joins such a list with the local one, drops
 * expired entries and decides whether a tombstone removes a given record. For that decision the
 * list is first reduced to one file type as a map from id to latest deletion time, and each record
 * is then looked up in it. Everything works on values passed in; no file or lock is touched.
 */
#include "sync/tombstone_merge.h"

#include <algorithm>
#include <span>
#include <unordered_map>

#include "bookkeeping/file_type.h"
#include "core/json_parse.h"
#include "core/rfc3339.h"

namespace quillet::sync {
namespace {

// Whether time stamp `a` is after `b`: as instants when both read, else as
// texts.
bool later(std::string_view a, std::string_view b) {
  // Offsets make text order unreliable: 10:00:00+02:00 is 08:00 UTC and so before 09:00:00Z,
  // though its text sorts after.
  auto at = core::parse_rfc3339(a);
  auto bt = core::parse_rfc3339(b);
  if (at && bt) return *at > *bt;
  return a > b;
}

}  // namespace

std::optional<std::vector<std::string>> legacy_tombstone_ids(const core::json::Value& value) {
  if (value.kind() != core::json::Kind::object) return std::nullopt;
  const core::json::Value* list = value.find("tombstones");
  if (list == nullptr || list->kind() != core::json::Kind::array) return std::nullopt;
  std::vector<std::string> ids;
  for (const core::json::Value& item : list->items()) {
    // One item that is not a string rejects the whole list, so a mixed array is not taken for the
    // legacy form.
    if (item.kind() != core::json::Kind::string) return std::nullopt;
    ids.push_back(item.as_string());
  }
  return ids;
}

core::Result<std::vector<Tombstone>> parse_tombstone_data_bytes(std::string_view bytes,
                                                                std::string_view now) {
  auto value = core::json::parse_bytes(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!value) return value.error();
  auto data = core::read_value<TombstoneData>(*value);
  if (data) return std::move(data->tombstones);
  auto ids = legacy_tombstone_ids(*value);
  // The legacy form is tried only after the current one fails to read; if it does not fit or holds
  // no ids, the first reader's error is returned.
  if (!ids || ids->empty()) return data.error();
  std::vector<Tombstone> tombstones;
  for (const std::string& id : *ids) {
    for (FileType type : sync_file_types()) {
      // Plain ids carry no file type, so each is spread over the entry types and the vault's two
      // files are left out.
      if (type == FileType::Vault || type == FileType::VaultConfig) continue;
      tombstones.push_back(Tombstone{id, std::string(now), std::string(file_type_name(type))});
    }
  }
  return tombstones;
}

void merge_tombstones(std::vector<Tombstone>& local, const std::vector<Tombstone>& cloud) {
  // Local order first, then the cloud-only ids, so that the file only changes
  // when its content does.
  std::vector<Tombstone> merged;
  // Keyed by id and file type, so that the tombstones a legacy id list
  // stands for (one per entry file type) all survive.
  std::unordered_map<std::string, std::size_t> position;
  // Local entries must be added before cloud ones: a repeated local key takes the last local
  // entry, while a cloud entry replaces only an earlier deletedAt. A replacement keeps its
  // position in the list.
  auto add = [&](const Tombstone& t, bool from_cloud) {
    auto [it, inserted] = position.try_emplace(t.id + '\0' + t.file_type, merged.size());
    if (inserted) {
      merged.push_back(t);
    } else if (!from_cloud || t.deleted_at > merged[it->second].deleted_at) {
      merged[it->second] = t;
    }
  };
  for (const Tombstone& t : local) add(t, false);
  for (const Tombstone& t : cloud) add(t, true);
  local = std::move(merged);
}

void prune_tombstones(std::vector<Tombstone>& tombstones, core::UtcTime now) {
  const std::string cutoff = core::to_rfc3339(now - kTombstoneLifetime);
  // A deletedAt equal to the cutoff is dropped too. The comparison is on text.
  std::erase_if(tombstones, [&](const Tombstone& t) { return !(t.deleted_at > cutoff); });
}

TombstoneTimes tombstones_of_type(const std::vector<Tombstone>& tombstones,
                                  std::string_view file_type_name) {
  TombstoneTimes times;
  for (const Tombstone& t : tombstones) {
    if (t.file_type != file_type_name) continue;
    auto [at, added] = times.try_emplace(t.id, t.deleted_at);
    if (!added && later(t.deleted_at, at->second)) at->second = t.deleted_at;
  }
  return times;
}

bool removed_by_tombstone(const TombstoneTimes& tombstones, const std::string& id,
                          std::string_view updated_at) {
  const auto found = tombstones.find(id);
  // Equal times count as removed; the record lives only when its updatedAt is strictly later.
  return found != tombstones.end() && !later(updated_at, found->second);
}

}  // namespace quillet::sync
