// The sync bookkeeping files: up to four texts, cut at NUL bytes: the
// cloud's sync_metadata.json, the local tombstones.json, the cloud's copy of
// the tombstones, and sync_state.json. What reads is written and read back
// the same; the local file and the sync state are also loaded from the data
// folder as the program does, which never fails. The cloud's tombstones
// merge into the local ones so that each of them is there afterwards, no
// older than it was.
#include <algorithm>
#include <chrono>

#include "bookkeeping/sync_state.h"
#include "bookkeeping/tombstones.h"
#include "core/rfc3339.h"
#include "fuzz_target.h"
#include "sync/cloud_metadata.h"
#include "sync/tombstone_merge.h"

namespace {

using namespace quillet;
using namespace std::chrono;

const core::UtcTime kNow = sys_days(2026y / 3 / 9) + 14h;

void metadata(std::string_view text) {
  const auto read = sync::parse_metadata(text);
  if (!read) return;
  const auto written = sync::serialize_metadata(*read);
  fuzz::check(written.ok(), "metadata cannot be written");
  const auto again = sync::parse_metadata(*written);
  fuzz::check(again.ok(), "written metadata does not read");
  fuzz::check(sync::serialize_metadata(*again).value() == *written,
              "metadata read back is written differently");
}

std::vector<sync::Tombstone> local_tombstones(std::string_view text) {
  fuzz::write_file(sync::tombstones_path(fuzz::scratch_dir()), text);
  (void)sync::load_tombstones(fuzz::scratch_dir());
  const auto read = sync::parse_tombstones(text, kNow);
  if (!read) return {};
  const auto written = sync::serialize_tombstones(*read);
  fuzz::check(written.ok(), "tombstones cannot be written");
  const auto again = sync::parse_tombstones(*written, kNow);
  fuzz::check(again.ok() && *again == *read, "tombstones read back differ");
  return *read;
}

void merge_cloud_tombstones(std::vector<sync::Tombstone> local, std::string_view bytes) {
  const auto cloud = sync::parse_tombstone_data_bytes(bytes, core::to_rfc3339(kNow));
  if (!cloud) return;
  sync::merge_tombstones(local, *cloud);
  for (const sync::Tombstone& wanted : *cloud) {
    const bool kept = std::any_of(local.begin(), local.end(), [&](const sync::Tombstone& t) {
      return t.id == wanted.id && t.file_type == wanted.file_type &&
             t.deleted_at >= wanted.deleted_at;
    });
    fuzz::check(kept, "a cloud tombstone is lost in the merge");
  }
  sync::prune_tombstones(local, kNow);
  (void)sync::tombstones_of_type(local, "Snippets");
}

void sync_state(std::string_view text) {
  fuzz::write_file(sync::sync_state_path(fuzz::scratch_dir()), text);
  const sync::SyncState state = sync::load_sync_state(fuzz::scratch_dir());
  fuzz::check(sync::save_sync_state(fuzz::scratch_dir(), state).ok(),
              "a loaded sync state cannot be saved");
  fuzz::check(sync::load_sync_state(fuzz::scratch_dir()) == state,
              "a sync state read back differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clear_scratch();
  const std::vector<std::string_view> texts = fuzz::pieces(fuzz::as_text(data, size), 4);
  metadata(texts[0]);
  std::vector<sync::Tombstone> local;
  if (texts.size() > 1) local = local_tombstones(texts[1]);
  if (texts.size() > 2) merge_cloud_tombstones(std::move(local), texts[2]);
  if (texts.size() > 3) sync_state(texts[3]);
  return 0;
}
