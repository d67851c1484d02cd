/*
 * Runs one sync pass from the connectivity check to the saved state. It reads the cloud's
 * metadata, migrates an old format, syncs the files type by type and uploads the merged metadata;
 * only after that upload does it settle the pending changes and save state, queue and cache. The
 * steps share one context, which carries the metadata and the result. A failed file is noted and
 * the pass goes on, whereas metadata that cannot be read or written ends it with an error. The
 * caller must have the manager to itself throughout.
 */
#include "sync/sync_pass.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/read_errors.h"
#include "sync/entry_file_sync.h"
#include "sync/entry_kinds.h"
#include "sync/pass_context.h"
#include "sync/progress_events.h"
#include "sync/v1_migration.h"
#include "sync/vault_sync.h"

namespace quillet::sync {
namespace {

// The total that progress events report, with steps counted from 0 and the closing event sending 7
// of 7. It is fixed here and not taken from sync_file_types(), so a change of that list has to be
// carried over by hand.
constexpr std::uint64_t kTotal = 7;

// Clears the running flag on every way out of the pass.
class SyncingFlag {
 public:
  // Does not set the flag. Create it only after winning the exchange in run; made earlier, it
  // would clear the flag of another pass on the way out.
  explicit SyncingFlag(std::atomic<bool>& flag) : flag_(flag) {}
  ~SyncingFlag() { flag_.store(false); }
  SyncingFlag(const SyncingFlag&) = delete;
  SyncingFlag& operator=(const SyncingFlag&) = delete;

 private:
  std::atomic<bool>& flag_;
};

// The metadata file of the cloud: default metadata when there is none.
core::Result<CloudSyncMetadata> download_metadata(SyncApiClient& api) {
  auto bytes = api.download_file(kMetadataPath);
  if (!bytes) {
    // Only the exact not-found answer means an empty cloud. Any other failure is passed on, so
    // that an outage is not taken for a cloud without files.
    if (bytes.error().text() != kFileNotFound) return bytes.error();
    return default_metadata();
  }
  auto parsed = parse_metadata(*bytes);
  // The metadata names every device by its fingerprint: none is quoted.
  if (!parsed) {
    return core::json::without_read_text(parsed.error()).prefixed("Failed to parse JSON: ");
  }
  return parsed;
}

// Good for a single run: context_ gathers the metadata, the written types and the result as the
// steps go, and run hands that result out at the end.
class Pass {
 public:
  Pass(SyncManager& manager, const PassServices& services)
      : manager_(manager), services_(services), context_(manager, services) {}

  core::Result<SyncResult> run();

 private:
  void emit(SyncOperation operation, std::optional<FileType> type, std::uint64_t current,
            std::uint64_t total, std::string message) {
    std::optional<std::string> name;
    if (type) name = std::string(file_type_name(*type));
    emit_sync_progress(manager_.app_handle, SyncProgressEvent{operation, std::move(name), current,
                                                              total, std::move(message)});
  }
  // Ends a pass that could not go on: the event carries the reason, and the result is returned as
  // a value with success false, not as an error.
  core::Result<SyncResult> stopped(SyncResult result, std::string message) {
    emit(SyncOperation::Error, std::nullopt, 0, 0, std::move(message));
    return result;
  }
  void check_clock();
  void migrate_v1();
  // The file steps; the types that failed.
  std::set<FileType> sync_files();
  // Uploads the metadata merged with what the cloud holds now.
  core::Status write_metadata();
  // The pending changes that stay: those of the failed files, and those
  // recorded (to the file only) while the pass ran.
  void settle_pending(const std::vector<PendingChange>& at_start, const std::set<FileType>& failed);

  SyncManager& manager_;
  const PassServices& services_;
  PassContext context_;
};

// Needs a connectivity check before it, and runs before the steps that read the clock, so that a
// correction already applies to their times. An Offline status can still bring a time, as a reply
// with an error status may have a Date.
void Pass::check_clock() {
  const auto& service_time = manager_.api.last_service_time();
  if (!service_time) return;
  if (auto notice = services_.clock_check.observe(*service_time)) context_.notice(*notice);
}

void Pass::migrate_v1() {
  CloudSyncMetadata& metadata = context_.metadata;
  // Only metadata that still lists profiles is of the old format; after a migration failure the
  // pass goes on with the metadata as read, but the added error keeps its success false.
  if (!metadata.profiles || metadata.profiles->empty()) return;
  PassContext::log("Detected old v1 cloud format with profiles, migrating...");
  auto migrated = migrate_v1_cloud_format(metadata, manager_.api, services_.clock.utc_now());
  if (migrated) {
    metadata = std::move(*migrated);
    PassContext::log("Cloud migration complete");
  } else {
    PassContext::log(fmt::format("Cloud migration failed: {}", migrated.error().text()));
    context_.result.errors.push_back("Cloud migration failed: " + migrated.error().text());
  }
}

// Gives back the failed types, so that settle_pending keeps their changes queued. An error in one
// type does not stop the others.
std::set<FileType> Pass::sync_files() {
  std::set<FileType> failed;
  std::optional<FileOutcome> config_outcome;
  std::uint64_t index = 0;
  SyncResult& result = context_.result;
  for (FileType type : sync_file_types()) {
    const std::string name(file_type_name(type));
    emit(SyncOperation::Comparing, type, index, kTotal, "Syncing " + name);
    FileOutcome outcome;
    if (is_entry_file(type)) {
      outcome = sync_entry_file(context_, type);
    } else if (type == FileType::Vault) {
      // One call syncs both vault files. The outcome of the config is put aside until the loop
      // reaches its own type.
      VaultOutcome vault = sync_vault(context_);
      outcome = vault.data;
      config_outcome = vault.config;
    } else {
      // Relies on Vault coming before VaultConfig in sync_file_types(); with no stored outcome,
      // the config would count as neither failed nor transferred.
      outcome = config_outcome.value_or(FileOutcome{});
    }
    if (outcome.error) {
      failed.insert(type);
      // The pair fails as one: its error is told once.
      if (type != FileType::VaultConfig || !failed.contains(FileType::Vault)) {
        result.errors.push_back(name + ": " + *outcome.error);
      }
    }
    // These events follow from the outcome, after the step is done. One type can count as both
    // uploaded and downloaded.
    if (outcome.uploaded) {
      emit(SyncOperation::Uploading, type, index, kTotal, "Uploading " + name);
      ++result.uploaded;
    }
    if (outcome.downloaded) {
      emit(SyncOperation::Downloading, type, index, kTotal, "Downloading " + name);
      ++result.downloaded;
    }
    ++index;
  }
  return failed;
}

core::Status Pass::write_metadata() {
  // Another device's pass may have written the metadata since this pass read
  // it: its stamps are kept, not written over with the ones read then.
  // A metadata file that does not read any more is replaced by this pass's.
  auto bytes = manager_.api.download_file(kMetadataPath);
  if (!bytes && bytes.error().text() != kFileNotFound) return bytes.error();
  // Three cases: no file in the cloud leaves the default metadata, a readable one replaces it, and
  // an unreadable one leaves none, so that this pass's metadata is uploaded without a merge.
  std::optional<CloudSyncMetadata> fresh = default_metadata();
  if (bytes) {
    auto parsed = parse_metadata(*bytes);
    fresh = parsed ? std::optional<CloudSyncMetadata>(std::move(*parsed)) : std::nullopt;
  }
  // Filled by merge_for_upload with the types that another device wrote during this pass as well.
  std::set<FileType> contested;
  CloudSyncMetadata merged = fresh
                                 ? merge_for_upload(*fresh, context_.read_metadata,
                                                    context_.metadata, context_.written, contested)
                                 : context_.metadata;
  merged.last_device_sync[manager_.device_id] = context_.now();
  prune_vault_deletions(merged, services_.clock.utc_now());
  for (FileType type : contested) {
    PassContext::log(
        fmt::format("{} was written by another device during this pass too; the next "
                    "pass reads it back",
                    data_file_name(type)));
    // The vault pair has one cache entry, under Vault, so a contested config marks that one.
    const FileType key = type == FileType::VaultConfig ? FileType::Vault : type;
    auto entry = manager_.cache.files.find(std::string(file_type_name(key)));
    if (entry != manager_.cache.files.end()) {
      entry->second.verify_next = true;
      // With no stamp in the entry, detect_file_changes sees a cloud change for whatever stamp the
      // metadata names: none against "t2" differs. If the upload below fails, run puts the whole
      // cache back and these marks go with it.
      entry->second.cloud_timestamp = std::nullopt;
    }
  }
  return upload_metadata(manager_.api, merged);
}

// Suppose changes 1 and 2 were queued at the start, the file of 2 failed, and 3 was recorded
// during the pass. Then 1 is dropped, while 2 and 3 stay for the next pass.
void Pass::settle_pending(const std::vector<PendingChange>& at_start,
                          const std::set<FileType>& failed) {
  PendingChangeQueue& queue = manager_.pending;
  std::vector<PendingChange> all(queue.changes.begin(), queue.changes.end());
  // The saved queue has to be read before run saves the manager's queue, which would otherwise
  // overwrite the changes recorded meanwhile. Changes known to both are matched by id and taken
  // once.
  for (const PendingChange& change : load_pending_queue(context_.data_dir).changes) {
    if (std::none_of(all.begin(), all.end(),
                     [&](const PendingChange& c) { return c.id == change.id; })) {
      all.push_back(change);
    }
  }
  // Changes from the two sources are mixed by now, so they are put back in order of time before
  // being queued again.
  std::sort(all.begin(), all.end(), [](const PendingChange& x, const PendingChange& y) {
    return x.timestamp < y.timestamp;
  });
  queue.changes.clear();
  for (PendingChange& change : all) {
    const bool synced = std::any_of(at_start.begin(), at_start.end(),
                                    [&](const PendingChange& c) { return c.id == change.id; }) &&
                        !failed.contains(change.file_type);
    if (!synced) queue_pending_change(queue, std::move(change));
  }
}

core::Result<SyncResult> Pass::run() {
  SyncFlags& flags = services_.flags;
  if (!manager_.state.sync_enabled) return sync_failure_result("Sync is disabled");
  // Tests and sets the flag in one step, so two passes cannot both find it clear. The loser
  // returns before the guard exists and leaves the winner's flag alone.
  if (flags.is_syncing.exchange(true)) return sync_failure_result("Sync already in progress");
  SyncingFlag syncing(flags.is_syncing);
  emit(SyncOperation::Starting, std::nullopt, 0, 0, "Starting sync...");

  const ConnectivityStatus status = manager_.api.check_connectivity();
  flags.is_online.store(status == ConnectivityStatus::Online);
  check_clock();
  if (status == ConnectivityStatus::SessionInvalid) {
    const std::string expired = "Session expired - please login again";
    // Cleared ahead of the events, so that whoever reacts to them by reading the flag finds the
    // pass over. The guard clears it once more, which does no harm.
    flags.is_syncing.store(false);
    PassContext::log("Session invalid during sync, triggering logout");
    if (core::Status s = auth::clear_auth_if_session(services_.login, services_.credentials,
                                                     manager_.api.session_token());
        !s) {
      PassContext::log(fmt::format("Failed to logout: {}", s.error().text()));
    }
    if (manager_.app_handle) (void)emit_empty_event(*manager_.app_handle, "auth-invalidated");
    SyncResult result = sync_failure_result(expired);
    // The failure result is a new one, so a clock notice gathered above has to be moved into it or
    // it would be lost.
    result.notices = std::move(context_.result.notices);
    return stopped(std::move(result), expired);
  }
  if (status == ConnectivityStatus::Offline) {
    const std::string offline = "Offline - changes queued";
    flags.is_syncing.store(false);
    SyncResult result = sync_failure_result(offline);
    result.notices = std::move(context_.result.notices);
    return stopped(std::move(result), offline);
  }

  auto metadata = download_metadata(manager_.api);
  if (!metadata) return metadata.error();
  context_.metadata = std::move(*metadata);
  // Copied before a step can touch the cache, as the way back if the metadata upload fails.
  const SyncCache cache_before = manager_.cache;
  // Only changes queued by now can be settled by this pass; a later one may have missed the
  // reading of its file.
  const std::vector<PendingChange> pending_before(manager_.pending.changes.begin(),
                                                  manager_.pending.changes.end());
  migrate_v1();
  // The state that merge_for_upload compares with. Taken after the migration, so that what differs
  // from it later comes from the file steps.
  context_.read_metadata = context_.metadata;

  const std::set<FileType> failed = sync_files();

  if (core::Status s = write_metadata(); !s) {
    // The cloud never got this pass's stamps: forget what the pass recorded,
    // so that the next pass uploads those files again and stamps them.
    manager_.cache = cache_before;
    return s.error();
  }
  // Set only once the cloud has the metadata, so a pass that failed to write it does not move the
  // last sync time.
  manager_.state.last_sync_time = context_.now();
  settle_pending(pending_before, failed);
  if (core::Status s = save_sync_state(context_.data_dir, manager_.state); !s) return s.error();
  if (core::Status s = save_pending_queue(context_.data_dir, manager_.pending); !s) {
    return s.error();
  }
  // Failing to save the cache is only logged: the manager still has it in memory, and a lost cache
  // file merely makes files count as changed after a restart.
  if (core::Status s = save_sync_cache(context_.data_dir, manager_.cache); !s) {
    PassContext::log(fmt::format("Warning: Failed to save sync cache: {}", s.error().text()));
  }
  flags.is_syncing.store(false);
  SyncResult& result = context_.result;
  // One error is enough to make success false, though the other files are synced and the last sync
  // time has moved. The message then reads, for example, "Sync complete: 2 uploaded, 1 downloaded,
  // 1 errors".
  result.success = result.errors.empty();
  std::string message =
      fmt::format("Sync complete: {} uploaded, {} downloaded", result.uploaded, result.downloaded);
  if (!result.errors.empty()) message += fmt::format(", {} errors", result.errors.size());
  emit(result.success ? SyncOperation::Completed : SyncOperation::Error, std::nullopt, kTotal,
       kTotal, std::move(message));
  return result;
}

}  // namespace

SyncResult sync_failure_result(std::string reason) {
  SyncResult result;
  result.errors.push_back(std::move(reason));
  return result;
}

core::Result<SyncResult> sync_pass(SyncManager& manager, const PassServices& services) {
  return Pass(manager, services).run();
}

}  // namespace quillet::sync
