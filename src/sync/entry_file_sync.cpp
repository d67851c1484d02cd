/*
 * Brings one entry file of this device and its cloud copy to the same state within a sync pass. A
 * step reads the local file, compares it with the cached record and the metadata, and stops early
 * if nothing calls for work; otherwise it reads the cloud copy and the tombstones and downloads,
 * uploads or merges. These three write data first, then settle tombstones, and record the new
 * hashes last, so a step that fails or gives way to a local save on the way leaves the cached
 * record for a later pass to compare with. The step's fields are filled in that order, and
 * read_cloud relies on the local hash and the cached record being set.
 */
#include "sync/entry_file_sync.h"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "sync/content_hash.h"
#include "sync/data_file_writer.h"
#include "sync/record_merge.h"
#include "sync/sync_api_client.h"

namespace quillet::sync {
namespace {

// The step of one file, with what it read.
class EntryFileStep {
 public:
  // The stamp and hash come from the metadata as read at the start of the pass, so they stay the
  // same while the pass changes its own metadata.
  EntryFileStep(PassContext& pass, FileType type)
      : pass_(pass),
        type_(type),
        file_(data_file_name(type)),
        name_(file_type_name(type)),
        stamp_(metadata_stamp(pass.read_metadata, type)),
        meta_hash_(metadata_hash(pass.read_metadata, type)) {}

  FileOutcome run();

 private:
  // The local file's bytes, written again from the store when it does not
  // read; none without a file.
  core::Result<std::optional<std::string>> read_local();
  // The cloud's copy, none when the cloud has none or it does not read (it is
  // then kept aside, `cloud_damaged_` set).
  core::Result<std::optional<std::string>> read_cloud();
  FileOutcome download(const std::string& cloud);
  FileOutcome upload(const std::string& local);
  FileOutcome merge(const std::string& local, const std::string& cloud);
  void record(const std::string& local_content, std::optional<std::string> cloud_hash,
              bool verify_next);

  PassContext& pass_;
  const FileType type_;
  const std::string_view file_;
  const std::string name_;
  const std::optional<std::string> stamp_;
  const std::optional<std::string> meta_hash_;
  // Points into the pass's cache, not to a copy; null when the cache has no record of this file.
  const FileSyncInfo* entry_ = nullptr;
  // Hash of the local bytes as this step read them, none without a file. The merge hands it to the
  // writer, which refuses to overwrite a file that has changed since.
  std::optional<std::string> local_hash_;
  FileChanges changes_;
  // Set when the cloud's bytes are not those the metadata or this device's record names; the merge
  // then treats the cloud as changed.
  bool unexpected_ = false;
  bool cloud_damaged_ = false;
  std::vector<Tombstone> cloud_tombstones_;
  TombstoneTimes local_ids_;
  TombstoneTimes cloud_ids_;
};

core::Result<std::optional<std::string>> EntryFileStep::read_local() {
  auto local = read_local_data_file(pass_.data_dir, type_);
  if (!local) return local.error();
  if (!*local) return std::optional<std::string>();
  if (check_data_file(type_, (*local)->bytes)) return std::optional<std::string>((*local)->bytes);
  auto kept = rewrite_from_store(pass_.services.storage, type_, pass_.services.clock);
  if (!kept) {
    // Returning the error ends the step before anything is uploaded, so the damaged text does not
    // reach the cloud.
    pass_.notice(
        fmt::format("{} does not read and was not uploaded: {}", file_, kept.error().text()));
    return kept.error().prefixed(fmt::format("{} does not read: ", file_));
  }
  // Without a path, a save wrote the file anew meanwhile: that is the one read.
  if (*kept) {
    pass_.notice(fmt::format(
        "{} did not read: it is kept as {}, and the entries this device holds were written in "
        "its place and synced",
        file_, (*kept)->filename().string()));
  }
  auto again = read_local_data_file(pass_.data_dir, type_);
  if (!again) return again.error();
  if (!*again) return std::optional<std::string>();
  return std::optional<std::string>((*again)->bytes);
}

core::Result<std::optional<std::string>> EntryFileStep::read_cloud() {
  auto bytes = pass_.manager.api.download_file(file_);
  if (!bytes) {
    // A file the cloud does not have is a normal state and may lead to an upload; other errors end
    // the step.
    if (bytes.error().text() == kFileNotFound) return std::optional<std::string>();
    return bytes.error();
  }
  if (core::Status s = check_cloud_copy(type_, *bytes); !s) {
    // A reply damaged on its way reads again at the next pass; the same copy
    // again is the cloud's own, which a device with a good copy replaces.
    const std::string damaged = local_file_hash(*bytes);
    // Say the damaged copy hashes to H. The first time, H is put in the record and the step fails;
    // when a later pass finds H again and has a local file, it goes on below. Without a local file
    // there is nothing to replace it with, so the error is returned again.
    if (!local_hash_ || !entry_ || entry_->cloud_hash != damaged) {
      FileSyncInfo info = entry_ ? *entry_ : FileSyncInfo{"",           std::nullopt, pass_.now(),
                                                          std::nullopt, false,        std::nullopt};
      info.cloud_hash = damaged;
      record_synced_file(pass_.manager.cache, type_, std::move(info));
      return s.error();
    }
    cloud_damaged_ = true;
    auto kept = keep_copy(pass_.data_dir, "cloud", file_, *bytes, pass_.services.clock.utc_now());
    // The cloud's copy is about to be overwritten, so the step stops if it could not be kept.
    if (!kept) return kept.error();
    pass_.log(fmt::format("The cloud's {} does not read; it is kept as {}", file_,
                          kept->filename().string()));
    return std::optional<std::string>();
  }
  return std::optional<std::string>(std::move(*bytes));
}

// The stamp comes from the pass's own metadata, not from `stamp_`, so this is called after the
// stamping of the file. `verify_next` makes the next pass read the cloud's copy even if it detects
// no change.
void EntryFileStep::record(const std::string& local_content, std::optional<std::string> cloud_hash,
                           bool verify_next) {
  record_synced_file(pass_.manager.cache, type_,
                     {local_file_hash(local_content), metadata_stamp(pass_.metadata, type_),
                      pass_.now(), std::move(cloud_hash), verify_next, std::nullopt});
}

FileOutcome EntryFileStep::download(const std::string& cloud) {
  pass_.log(fmt::format("Downloading {} (no local data)", file_));
  auto applied = apply_tombstones(type_, cloud, local_ids_);
  if (!applied) return file_failure(applied.error());
  // None as the read hash means the write goes ahead only while there is still no local file; one
  // created meanwhile is kept.
  auto written = write_downloaded_file(pass_.services.storage, type_, *applied, std::nullopt);
  if (!written) return file_failure(written.error());
  if (*written == WriteOutcome::changed_meanwhile) {
    pass_.log(fmt::format("Skipping {} (changed locally during sync)", file_));
    return {};
  }
  if (core::Status s = pass_.settle_tombstones(cloud_tombstones_, false); !s) {
    return file_failure(s.error());
  }
  if (unexpected_) pass_.restamp(type_, local_file_hash(cloud));
  // The two hashes differ when tombstones took entries out, as the cloud's copy is not rewritten
  // here.
  record(*applied, local_file_hash(cloud), false);
  return FileOutcome{false, true, std::nullopt};
}

FileOutcome EntryFileStep::upload(const std::string& local) {
  pass_.log(fmt::format("Uploading {} (no cloud data)", file_));
  if (core::Status s = pass_.manager.api.upload_file(file_, local, kJsonContent); !s) {
    return file_failure(s.error());
  }
  // Stamped after the upload succeeded, so that a failed one leaves the metadata without a stamp
  // for it.
  pass_.stamp_upload(type_, local);
  if (cloud_damaged_) {
    pass_.notice(fmt::format("The cloud's {} did not read; this device's copy replaced it", file_));
  }
  if (core::Status s = pass_.settle_tombstones(cloud_tombstones_, true); !s) {
    return file_failure(s.error());
  }
  // Another device's upload may overlap this one and replace it, so the next pass is told to look
  // again.
  record(local, local_file_hash(local), true);
  return FileOutcome{true, false, std::nullopt};
}

FileOutcome EntryFileStep::merge(const std::string& local, const std::string& cloud) {
  const bool local_changed = changes_.local_changed;
  const bool cloud_changed = changes_.cloud_changed || unexpected_;
  if (local_changed && cloud_changed) {
    pass_.log(fmt::format("Merging {} (both changed)", file_));
  } else if (local_changed) {
    pass_.log(fmt::format("Uploading {} (local changed only)", file_));
  } else if (cloud_changed) {
    pass_.log(fmt::format("Downloading {} (cloud changed only)", file_));
  }
  // The same merge runs whichever side changed; the flags choose the log text and the lean, which
  // is local whenever the local file changed, even if the cloud did too.
  auto merged = merge_records(type_, local, cloud, local_ids_, cloud_ids_,
                              local_changed ? MergeLean::local : MergeLean::cloud);
  if (!merged) return file_failure(merged.error());
  if (local_changed && cloud_changed) {
    pass_.log(fmt::format("Merge result: {} from local, {} from cloud, {} conflicts resolved",
                          merged->from_local, merged->from_cloud, merged->conflicts));
    pass_.result.conflicts_resolved += merged->conflicts;
  }
  // What gets written follows from the merged text, not from the change flags: if it equals the
  // local copy but not the cloud's, the step just uploads.
  const bool write_local = merged->data != local;
  const bool write_cloud = merged->data != cloud;
  // Reached when the last pass asked for a check and it found nothing to do; recording without
  // `verify_next` ends the checking.
  if (!local_changed && !cloud_changed && !write_local && !write_cloud) {
    // The copy this device uploaded last is still the cloud's.
    record(local, local_file_hash(cloud), false);
    return {};
  }
  // The local file goes first: if it was saved meanwhile, the step ends before a merge lacking
  // that save is uploaded.
  if (write_local) {
    auto written = write_downloaded_file(pass_.services.storage, type_, merged->data, local_hash_);
    if (!written) return file_failure(written.error());
    if (*written == WriteOutcome::changed_meanwhile) {
      pass_.log(fmt::format("Skipping {} (changed locally during sync)", file_));
      return {};
    }
  }
  if (write_cloud) {
    if (core::Status s = pass_.manager.api.upload_file(file_, merged->data, kJsonContent); !s) {
      return file_failure(s.error());
    }
    pass_.stamp_upload(type_, merged->data);
  } else if (unexpected_) {
    pass_.restamp(type_, local_file_hash(cloud));
  }
  if (core::Status s = pass_.settle_tombstones(cloud_tombstones_, write_cloud); !s) {
    return file_failure(s.error());
  }
  // By now the local file holds the merged text, written or already equal. The cloud holds it too
  // if it was uploaded, else the copy read above.
  record(merged->data, local_file_hash(write_cloud ? merged->data : cloud), write_cloud);
  return FileOutcome{write_cloud, write_local, std::nullopt};
}

FileOutcome EntryFileStep::run() {
  auto local = read_local();
  if (!local) return file_failure(local.error());
  if (*local) local_hash_ = local_file_hash(**local);
  auto cached = pass_.manager.cache.files.find(name_);
  if (cached != pass_.manager.cache.files.end()) entry_ = &cached->second;
  changes_ = detect_file_changes(entry_, local_hash_, stamp_, meta_hash_);
  const bool verify = entry_ && entry_->verify_next;
  // A missing local file is never skipped, so the cloud is still asked for a copy.
  if (!changes_.local_changed && !changes_.cloud_changed && !verify && *local) {
    pass_.log(fmt::format("Skipping {} (no changes detected)", file_));
    return {};
  }
  // Placed after the skip, so that unchanged files do not push older backups out.
  if (*local) backup_data_file(pass_.data_dir, type_, pass_.services.clock.utc_now());

  // The copy about to be replaced or merged is read first, whichever side
  // changed: there is no conditional write, and another device's upload may
  // have replaced the one this device saw last.
  auto cloud = read_cloud();
  if (!cloud) return file_failure(cloud.error());
  if (*cloud) {
    const std::string cloud_hash = local_file_hash(**cloud);
    const bool stray = meta_hash_ && *meta_hash_ != cloud_hash;
    // Example: the record names cloud hash A, the metadata shows no change and has no hash, and
    // the bytes hash to B. If the metadata did show a change, a differing hash would be expected.
    const bool moved_unstamped = !changes_.cloud_changed && entry_ && entry_->cloud_hash &&
                                 *entry_->cloud_hash != cloud_hash;
    unexpected_ = stray || moved_unstamped;
    if (unexpected_) {
      pass_.log(fmt::format("The cloud's {} is not the copy last written there; merging it again",
                            file_));
    }
  }
  if (!*local && !*cloud) return {};

  // Fetched once there is a copy to work on; a failure here ends the step before either copy is
  // written.
  auto cloud_list = pass_.cloud_tombstones();
  if (!cloud_list) return file_failure(cloud_list.error());
  cloud_tombstones_ = std::move(*cloud_list);
  local_ids_ = tombstones_of_type(load_tombstones(pass_.data_dir), name_);
  cloud_ids_ = tombstones_of_type(cloud_tombstones_, name_);

  // At least one copy exists here, so past these two lines both do.
  if (!*local) return download(**cloud);
  if (!*cloud) return upload(**local);
  return merge(**local, **cloud);
}

}  // namespace

// A new step for each call: what outlives it is in the pass, the files and the cloud.
FileOutcome sync_entry_file(PassContext& pass, FileType type) {
  return EntryFileStep(pass, type).run();
}

}  // namespace quillet::sync
