/*
 * Parses a data file's text into the root type of its kind, works on the entry list and writes the
 * text anew. The public functions reach the templates through visit_entry_kind and give the vault
 * files a branch of their own, which only check_data_file uses to read them. A merge indexes both
 * lists by id, picks one record for each id and then tests that pick against both tombstone sets.
 */
#include "sync/record_merge.h"

#include <fmt/format.h>

#include <span>
#include <unordered_map>
#include <vector>

#include "core/files.h"
#include "core/json_parse.h"
#include "core/read_errors.h"
#include "storage/root_file.h"
#include "storage/vault_files.h"
#include "sync/entry_kinds.h"

namespace quillet::sync {
namespace {

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

core::Error noun_error(std::string_view before, FileType type, std::string_view after,
                       const core::Error& cause) {
  return core::json::without_read_text(cause).prefixed(
      fmt::format("{}{}{}", before, entry_noun(type), after));
}

// The lean only decides which copy is `first`; the steps are the same in both directions. The maps
// point into the parsed lists, so neither list may change until the merged records have been
// copied.
template <class Kind>
core::Result<MergeResult> merge_kind(FileType type, std::string_view local_bytes,
                                     std::string_view cloud_bytes, const TombstoneTimes& local_ids,
                                     const TombstoneTimes& cloud_ids, MergeLean lean) {
  using Root = typename Kind::Root;
  auto local = storage::parse_root_bytes<Root>(as_bytes(local_bytes));
  if (!local) return noun_error("Failed to parse local ", type, ": ", local.error());
  auto cloud = storage::parse_root_bytes<Root>(as_bytes(cloud_bytes));
  if (!cloud) return noun_error("Failed to parse cloud ", type, ": ", cloud.error());
  // Taken before `cloud` may be moved from below. Serializing the parsed copy also puts both sides
  // of the later comparison in the same form, so a mere difference in spacing does not ask for an
  // upload.
  const auto cloud_text = storage::serialize_root(*cloud);

  const bool local_first = lean == MergeLean::local;
  Root& first = local_first ? *local : *cloud;
  const Root& second = local_first ? *cloud : *local;
  const auto& first_list = first.*Kind::list;
  const auto& second_list = second.*Kind::list;
  using Record = typename std::remove_cvref_t<decltype(first_list)>::value_type;
  std::unordered_map<std::string, const Record*> first_by_id;
  std::unordered_map<std::string, const Record*> second_by_id;
  // A later duplicate overwrites an earlier one, so an id's last record counts. Together with
  // `done` this turns the list a1, b, a2 into a2, b: first position, last content.
  for (const Record& r : first_list) first_by_id[r.id] = &r;
  for (const Record& r : second_list) second_by_id[r.id] = &r;

  MergeResult result;
  // The references tie the counters to the lean: with MergeLean::cloud, an entry found only in
  // `first` adds to from_cloud.
  std::uint64_t& only_first = local_first ? result.from_local : result.from_cloud;
  std::uint64_t& only_second = local_first ? result.from_cloud : result.from_local;
  std::vector<Record> merged;
  std::unordered_map<std::string, bool> done;
  auto tombstoned = [&](const Record& r) {
    return removed_by_tombstone(local_ids, r.id, r.updated_at) ||
           removed_by_tombstone(cloud_ids, r.id, r.updated_at);
  };
  for (const Record& r : first_list) {
    if (!done.try_emplace(r.id, true).second) continue;
    const Record& mine = *first_by_id[r.id];
    auto theirs = second_by_id.find(r.id);
    const bool both = theirs != second_by_id.end();
    // With an id at 10:00 in both copies, the first copy's record is taken. If the second copy has
    // it at 10:05, that record is taken but keeps the id's place in the first list.
    const Record& taken =
        !both || mine.updated_at >= theirs->second->updated_at ? mine : *theirs->second;
    // Only the winner is tested. Its id is already in `done`, so a removed winner cannot let the
    // other copy's record in through the second loop.
    if (tombstoned(taken)) continue;
    merged.push_back(taken);
    // An id present in both copies counts as a conflict even when the two records are equal.
    ++(both ? result.conflicts : only_first);
  }
  for (const Record& r : second_list) {
    if (!done.try_emplace(r.id, true).second) continue;
    const Record& theirs = *second_by_id[r.id];
    if (tombstoned(theirs)) continue;
    merged.push_back(theirs);
    ++only_second;
  }

  // `first` is given up here: `merged` holds copies of the records and replaces the moved list,
  // while `second` stays intact for the owner id.
  Root root = std::move(first);
  root.*Kind::list = std::move(merged);
  if (!root.owner_id) root.owner_id = second.owner_id;
  auto text = storage::serialize_root(root);
  if (!text) return noun_error("Failed to serialize merged ", type, ": ", text.error());
  // If the cloud copy could not be serialized there is nothing to compare with, and the merge
  // counts as different.
  result.differs_from_cloud = !cloud_text || *text != *cloud_text;
  result.data = std::move(*text);
  return result;
}

template <class Kind>
core::Result<std::string> apply_kind(FileType type, std::string_view data,
                                     const TombstoneTimes& ids) {
  auto root = storage::parse_root_bytes<typename Kind::Root>(as_bytes(data));
  if (!root) return noun_error("Failed to parse ", type, ": ", root.error());
  // The remaining entries keep their order, and the text is written anew even when nothing was
  // removed.
  std::erase_if((*root).*Kind::list,
                [&](const auto& r) { return removed_by_tombstone(ids, r.id, r.updated_at); });
  auto text = storage::serialize_root(*root);
  if (!text) return text.error().prefixed("Failed to serialize: ");
  return text;
}

// Read-only views of a data file that only look at the entries' updatedAt.
struct ProbeItem {
  std::string updated_at;
  static auto describe() {
    using namespace core::fields;
    return record<ProbeItem>("ProbeItem", field("updatedAt", &ProbeItem::updated_at));
  }
};

template <class Kind>
struct ProbeRoot;

#define QUILLET_PROBE_ROOT(KIND, NAME, KEY)                          \
  template <>                                                        \
  struct ProbeRoot<storage::KIND> {                                  \
    std::vector<ProbeItem> items;                                    \
    static auto describe() {                                         \
      using namespace core::fields;                                  \
      return record<ProbeRoot>(NAME, field(KEY, &ProbeRoot::items)); \
    }                                                                \
  };
QUILLET_PROBE_ROOT(SnippetsKind, "SnippetData", "snippets")
QUILLET_PROBE_ROOT(GeniusSnippetsKind, "GeniusData", "snippets")
QUILLET_PROBE_ROOT(PowerSnippetsKind, "GeniusData", "snippets")
QUILLET_PROBE_ROOT(UnprotectedPasswordsKind, "PasswordData", "passwords")
QUILLET_PROBE_ROOT(TemplatesKind, "TemplateData", "templates")
#undef QUILLET_PROBE_ROOT

template <class Kind>
std::optional<std::string> newest_kind(std::string_view data) {
  auto root = storage::parse_root_bytes<ProbeRoot<Kind>>(as_bytes(data));
  if (!root || root->items.empty()) return std::nullopt;
  std::string newest = root->items.front().updated_at;
  for (const ProbeItem& item : root->items) {
    // Comparing text finds the latest time for times written in the same form, where 10:05 sorts
    // after 10:00.
    if (newest <= item.updated_at) newest = item.updated_at;
  }
  return newest;
}

}  // namespace

core::Result<MergeResult> merge_records(FileType type, std::string_view local,
                                        std::string_view cloud, const TombstoneTimes& local_ids,
                                        const TombstoneTimes& cloud_ids, MergeLean lean) {
  return visit_entry_kind(
      type,
      [&]<class Kind>(std::type_identity<Kind>) {
        return merge_kind<Kind>(type, local, cloud, local_ids, cloud_ids, lean);
      },
      [&] {
        // The three counts are zero and differs_from_cloud keeps its default of false, because the
        // two copies are not compared.
        return core::Result<MergeResult>(MergeResult{std::string(local), 0, 0, 0});
      });
}

core::Result<std::string> apply_tombstones(FileType type, std::string_view data,
                                           const TombstoneTimes& ids) {
  // Returns before parsing, so the text keeps its exact bytes and a copy that does not read gives
  // no error here.
  if (ids.empty()) return std::string(data);
  return visit_entry_kind(
      type, [&]<class Kind>(std::type_identity<Kind>) { return apply_kind<Kind>(type, data, ids); },
      [&] { return core::Result<std::string>(std::string(data)); });
}

core::Status check_data_file(FileType type, std::string_view bytes) {
  return visit_entry_kind(
      type,
      [&]<class Kind>(std::type_identity<Kind>) -> core::Status {
        auto root = storage::parse_root<typename Kind::Root>(bytes);
        if (!root) return core::json::without_read_text(root.error());
        return {};
      },
      [&]() -> core::Status {
        return type == FileType::Vault ? storage::check_vault_file_text(bytes)
                                       : storage::check_vault_config_text(bytes);
      });
}

core::Status check_cloud_copy(FileType type, std::string_view bytes) {
  if (core::Status read = check_data_file(type, bytes); !read) {
    return noun_error("Failed to parse cloud ", type, ": ", read.error());
  }
  return {};
}

std::vector<std::string> entry_ids(FileType type, std::string_view data) {
  return visit_entry_kind(
      type,
      [&]<class Kind>(std::type_identity<Kind>) {
        std::vector<std::string> ids;
        auto root = storage::parse_root_bytes<typename Kind::Root>(as_bytes(data));
        // A failed parse leaves the list empty, so the result alone does not tell an empty file
        // from a damaged one.
        if (root) {
          for (const auto& record : (*root).*Kind::list) ids.push_back(record.id);
        }
        return ids;
      },
      [] { return std::vector<std::string>(); });
}

std::optional<std::string> newest_updated_at(FileType type, std::string_view data) {
  return visit_entry_kind(
      type, [&]<class Kind>(std::type_identity<Kind>) { return newest_kind<Kind>(data); },
      [] { return std::optional<std::string>(); });
}

core::Result<std::optional<LocalDataFile>> read_local_data_file(
    const std::filesystem::path& data_dir, FileType type) {
  auto bytes = core::read_file_if_present(data_dir / data_file_name(type));
  if (!bytes) return bytes.error().prefixed("Failed to read file: ");
  if (!*bytes) return std::optional<LocalDataFile>();
  // Must run before the bytes are moved into the result. A file that does not parse still comes
  // back with its bytes, and `newest` is then empty.
  std::optional<std::string> newest = newest_updated_at(type, **bytes);
  return std::optional<LocalDataFile>(LocalDataFile{std::move(**bytes), std::move(newest)});
}

}  // namespace quillet::sync
