/*
 * Settles the tombstone lists of cloud and device and gives changed files new stamps in the pass's
 * metadata. Tombstones are merged into the local list, pruned and saved, and are uploaded only
 * after that save succeeded. Stamps and hashes change only in the metadata held in memory, and
 * each changed type is noted in `written`; this code does not upload the metadata itself.
 */
#include "sync/pass_context.h"

#include <algorithm>
#include <chrono>

#include "core/log.h"
#include "core/rfc3339.h"
#include "sync/content_hash.h"
#include "sync/record_merge.h"

namespace quillet::sync {
namespace {

constexpr std::string_view kTombstonesPath = "tombstones.json";

}  // namespace

FileOutcome file_failure(const core::Error& error) {
  return FileOutcome{false, false, error.text()};
}

PassContext::PassContext(SyncManager& manager_, const PassServices& services_)
    : manager(manager_), services(services_), data_dir(services_.storage.data_dir()) {}

std::string PassContext::now() const {
  return core::to_rfc3339(services.clock.utc_now());
}

void PassContext::log(const std::string& line) {
  core::log_err(core::LogTag::sync, line);
}

void PassContext::notice(std::string text) {
  log(text);
  result.notices.push_back(std::move(text));
}

core::Result<std::vector<Tombstone>> PassContext::cloud_tombstones() {
  auto bytes = manager.api.download_file(kTombstonesPath);
  if (!bytes) {
    // A cloud without a list is a normal start. Another failure must stay an error, or the later
    // upload could replace deletions that this device never saw.
    if (bytes.error().text() == kFileNotFound) return std::vector<Tombstone>();
    return bytes.error().prefixed("Failed to download tombstones: ");
  }
  auto list = parse_tombstone_data_bytes(*bytes, now());
  if (!list) return std::vector<Tombstone>();
  return std::move(*list);
}

core::Status PassContext::settle_tombstones(const std::vector<Tombstone>& cloud, bool upload) {
  std::vector<Tombstone> latest = cloud;
  if (upload) {
    auto again = cloud_tombstones();
    if (!again) return again.error();
    merge_tombstones(latest, *again);
  }
  std::vector<Tombstone> settled;
  const core::UtcTime at = services.clock.utc_now();
  core::Status saved = update_tombstones(data_dir, [&](std::vector<Tombstone>& local) {
    merge_tombstones(local, latest);
    prune_tombstones(local, at);
    // Copied out so that the upload sends the same merged and pruned list that goes to the local
    // file.
    settled = local;
  });
  if (!saved) return saved;
  if (!upload) return {};
  auto text = serialize_tombstones(settled);
  if (!text) return text.error().prefixed("Failed to serialize tombstones: ");
  return manager.api.upload_file(kTombstonesPath, *text, kJsonContent);
}

void PassContext::stamp_upload(FileType type, std::string_view content) {
  // Peers test the stamp for a change: it must differ from the one it
  // replaces, also when two devices upload at the same clock reading.
  const core::UtcTime at = services.clock.utc_now();
  std::string stamp = core::to_rfc3339(at);
  // An entry edited where the clock runs ahead can be newer than this clock: now 10:00 and newest
  // 10:05 give 10:05. The texts are compared, not parsed times.
  if (auto newest = newest_updated_at(type, content)) stamp = std::max(stamp, *newest);
  if (stamp == metadata_stamp(metadata, type)) {
    stamp = core::to_rfc3339(at + std::chrono::nanoseconds(1));
  }
  set_metadata_stamp(metadata, type, std::move(stamp));
  set_metadata_hash(metadata, type, local_file_hash(content));
  written.insert(type);
}

void PassContext::restamp(FileType type, std::string hash) {
  core::UtcTime at = services.clock.utc_now();
  if (const auto& old = metadata_stamp(metadata, type)) {
    // An old stamp at or ahead of the clock is passed by one nanosecond: old 10:05 with the clock
    // at 10:00 gives 10:05 plus 1 ns. An old stamp that does not parse leaves the clock's time.
    if (auto parsed = core::parse_rfc3339(*old); parsed && *parsed >= at) {
      at = *parsed + std::chrono::nanoseconds(1);
    }
  }
  set_metadata_stamp(metadata, type, core::to_rfc3339(at));
  set_metadata_hash(metadata, type, std::move(hash));
  written.insert(type);
}

}  // namespace quillet::sync
