#include "sync/sync_pass.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/read_errors.h"
#include "core/rfc3339.h"
#include "sync/content_hash.h"
#include "sync/data_file_writer.h"
#include "sync/entry_kinds.h"
#include "sync/progress_events.h"
#include "sync/record_merge.h"
#include "sync/v1_migration.h"
#include "sync/tombstone_merge.h"

namespace quillet::sync {
namespace {

constexpr std::string_view kJson = "application/json";
constexpr std::string_view kTombstonesPath = "tombstones.json";
constexpr std::uint64_t kTotal = 7;

void log_sync(const std::string& line) {
  core::log_err(core::LogTag::sync, line);
}

struct Outcome {
  bool uploaded = false;
  bool downloaded = false;
  std::optional<std::string> error;
};

Outcome failure(const core::Error& error) {
  return Outcome{false, false, error.text()};
}

// Clears the running flag on every way out of the pass.
class SyncingFlag {
 public:
  explicit SyncingFlag(std::atomic<bool>& flag) : flag_(flag) {}
  ~SyncingFlag() { flag_.store(false); }
  SyncingFlag(const SyncingFlag&) = delete;
  SyncingFlag& operator=(const SyncingFlag&) = delete;

 private:
  std::atomic<bool>& flag_;
};

class Pass {
 public:
  Pass(SyncManager& manager, const PassServices& services)
      : manager_(manager), services_(services), data_dir_(services.storage.data_dir()) {}

  core::Result<SyncResult> run();

 private:
  std::string now() { return core::to_rfc3339(services_.clock.utc_now()); }
  void emit(SyncOperation operation, std::optional<FileType> type, std::uint64_t current,
            std::uint64_t total, std::string message) {
    std::optional<std::string> name;
    if (type) name = std::string(file_type_name(*type));
    emit_sync_progress(manager_.app_handle, SyncProgressEvent{operation, std::move(name), current,
                                                              total, std::move(message)});
  }
  core::Result<SyncResult> stopped(SyncResult result, std::string message) {
    emit(SyncOperation::Error, std::nullopt, 0, 0, std::move(message));
    return result;
  }
  core::Status read_metadata();
  // The cloud's copy of a data file, used only when it reads as that file;
  // none when the cloud does not have it.
  core::Result<std::optional<std::string>> download_copy(FileType type);
  Outcome sync_entry_file(FileType type);
  Outcome sync_vault_file(FileType type);
  // The cloud's tombstone list; an empty list when the cloud has none or it
  // does not read, an error when it could not be fetched.
  core::Result<std::vector<Tombstone>> cloud_tombstones();
  // Merges the cloud list into the local file, prunes it, saves it and, when
  // `upload`, puts the result in the cloud.
  core::Status settle_tombstones(const std::vector<Tombstone>& cloud, bool upload);
  // The file's new cloud stamp after an upload of `content`.
  void stamp_upload(FileType type, std::string_view content);

  SyncManager& manager_;
  const PassServices& services_;
  const std::filesystem::path& data_dir_;
  CloudSyncMetadata metadata_;
  SyncResult result_;
};

core::Status Pass::read_metadata() {
  auto bytes = manager_.api.download_file(kMetadataPath);
  if (!bytes) {
    if (bytes.error().text() != kFileNotFound) return bytes.error();
    metadata_ = default_metadata();
    return {};
  }
  auto parsed = parse_metadata(*bytes);
  // The metadata names every device by its fingerprint: none is quoted.
  if (!parsed) {
    return core::json::without_read_text(parsed.error()).prefixed("Failed to parse JSON: ");
  }
  metadata_ = std::move(*parsed);
  return {};
}

core::Result<std::optional<std::string>> Pass::download_copy(FileType type) {
  auto bytes = manager_.api.download_file(data_file_name(type));
  if (!bytes) {
    if (bytes.error().text() == kFileNotFound) return std::optional<std::string>();
    return bytes.error();
  }
  if (core::Status s = check_cloud_copy(type, *bytes); !s) return s.error();
  return std::optional<std::string>(std::move(*bytes));
}

core::Result<std::vector<Tombstone>> Pass::cloud_tombstones() {
  auto bytes = manager_.api.download_file(kTombstonesPath);
  if (!bytes) {
    if (bytes.error().text() == kFileNotFound) return std::vector<Tombstone>();
    return bytes.error().prefixed("Failed to download tombstones: ");
  }
  auto list = parse_tombstone_data_bytes(*bytes, now());
  if (!list) return std::vector<Tombstone>();
  return std::move(*list);
}

core::Status Pass::settle_tombstones(const std::vector<Tombstone>& cloud, bool upload) {
  std::vector<Tombstone> settled;
  const core::UtcTime at = services_.clock.utc_now();
  core::Status saved = update_tombstones(data_dir_, [&](std::vector<Tombstone>& local) {
    merge_tombstones(local, cloud);
    prune_tombstones(local, at);
    settled = local;
  });
  if (!saved) return saved;
  if (!upload) return {};
  auto text = serialize_tombstones(settled);
  if (!text) return text.error().prefixed("Failed to serialize tombstones: ");
  return manager_.api.upload_file(kTombstonesPath, *text, kJson);
}

void Pass::stamp_upload(FileType type, std::string_view content) {
  // Peers only test the stamp for a change: it must differ from the one it
  // replaces, also when two devices upload at the same clock reading.
  const core::UtcTime at = services_.clock.utc_now();
  std::string stamp = core::to_rfc3339(at);
  if (auto newest = newest_updated_at(type, content)) stamp = std::max(stamp, *newest);
  if (stamp == metadata_stamp(metadata_, type))
    stamp = core::to_rfc3339(at + std::chrono::nanoseconds(1));
  set_metadata_stamp(metadata_, type, std::move(stamp));
}

Outcome Pass::sync_entry_file(FileType type) {
  const std::string_view file = data_file_name(type);
  const std::string name(file_type_name(type));
  auto local = read_local_data_file(data_dir_, type);
  if (!local) return failure(local.error());
  std::optional<std::string> local_hash;
  if (*local) local_hash = local_file_hash((*local)->bytes);
  const std::optional<std::string> cloud_stamp = metadata_stamp(metadata_, type);
  auto cached = manager_.cache.files.find(name);
  const FileChanges changes = detect_file_changes(
      cached == manager_.cache.files.end() ? nullptr : &cached->second, local_hash, cloud_stamp);
  if (!changes.local_changed && !changes.cloud_changed && *local) {
    log_sync(fmt::format("Skipping {} (no changes detected)", file));
    return {};
  }
  if (*local) backup_data_file(data_dir_, type, services_.clock.utc_now());

  std::optional<std::string> cloud;
  if (changes.cloud_changed || !*local) {
    auto downloaded = download_copy(type);
    if (!downloaded) return failure(downloaded.error());
    cloud = std::move(*downloaded);
  }

  enum class Action { nothing, download, upload, merge } action = Action::nothing;
  if (!*local) {
    if (cloud) {
      action = Action::download;
      log_sync(fmt::format("Downloading {} (no local data)", file));
    }
  } else if (!cloud) {
    action = Action::upload;
    log_sync(fmt::format("Uploading {} ({})", file,
                         changes.cloud_changed ? "no cloud data" : "local changed only"));
  } else if (changes.local_changed) {
    action = Action::merge;
    log_sync(fmt::format("Merging {} (both changed)", file));
  } else {
    action = Action::download;
    log_sync(fmt::format("Downloading {} (cloud changed only)", file));
  }
  if (action == Action::nothing) return {};

  const std::vector<Tombstone> local_tombstones = load_tombstones(data_dir_);
  auto cloud_list = cloud_tombstones();
  if (!cloud_list) return failure(cloud_list.error());
  const IdSet local_ids = tombstone_ids_of_type(local_tombstones, name);
  const IdSet cloud_ids = tombstone_ids_of_type(*cloud_list, name);
  auto skip_changed = [&] {
    log_sync(fmt::format("Skipping {} (changed locally during sync)", file));
    return Outcome{};
  };

  if (action == Action::download) {
    // Another device's upload may have replaced a copy that held this
    // device's entries (there is no conditional write): the download is
    // merged with the local records, leaning to the cloud's copy. What only
    // the local records held goes up with the next pass, which sees the
    // cloud's copy as the last one synced.
    std::string data;
    bool upload_next = false;
    if (*local) {
      auto merged =
          merge_records(type, (*local)->bytes, *cloud, local_ids, cloud_ids, MergeLean::cloud);
      if (!merged) return failure(merged.error());
      data = std::move(merged->data);
      upload_next = merged->differs_from_cloud;
    } else {
      auto applied = apply_tombstones(type, *cloud, local_ids);
      if (!applied) return failure(applied.error());
      data = std::move(*applied);
    }
    auto written = write_downloaded_file(services_.storage, type, data, local_hash);
    if (!written) return failure(written.error());
    if (*written == WriteOutcome::changed_meanwhile) return skip_changed();
    if (core::Status s = settle_tombstones(*cloud_list, false); !s) return failure(s.error());
    record_synced_file(manager_.cache, type,
                       {local_file_hash(upload_next ? *cloud : data), cloud_stamp, now()});
    return Outcome{false, true, std::nullopt};
  }

  if (action == Action::upload) {
    if (core::Status s = manager_.api.upload_file(file, (*local)->bytes, kJson); !s) {
      return failure(s.error());
    }
    stamp_upload(type, (*local)->bytes);
    if (core::Status s = settle_tombstones(*cloud_list, true); !s) return failure(s.error());
    record_synced_file(manager_.cache, type, {*local_hash, metadata_stamp(metadata_, type), now()});
    return Outcome{true, false, std::nullopt};
  }

  auto merged = merge_records(type, (*local)->bytes, *cloud, local_ids, cloud_ids);
  if (!merged) return failure(merged.error());
  log_sync(fmt::format("Merge result: {} from local, {} from cloud, {} conflicts resolved",
                       merged->from_local, merged->from_cloud, merged->conflicts));
  auto written = write_downloaded_file(services_.storage, type, merged->data, local_hash);
  if (!written) return failure(written.error());
  if (*written == WriteOutcome::changed_meanwhile) return skip_changed();
  result_.conflicts_resolved += merged->conflicts;
  if (core::Status s = manager_.api.upload_file(file, merged->data, kJson); !s) {
    return failure(s.error());
  }
  stamp_upload(type, merged->data);
  if (core::Status s = settle_tombstones(*cloud_list, true); !s) return failure(s.error());
  record_synced_file(manager_.cache, type,
                     {local_file_hash(merged->data), metadata_stamp(metadata_, type), now()});
  return Outcome{true, true, std::nullopt};
}

Outcome Pass::sync_vault_file(FileType type) {
  const std::string_view file = data_file_name(type);
  auto local = read_local_data_file(data_dir_, type);
  if (!local) return failure(local.error());
  std::optional<core::UtcTime> local_instant;
  if (*local) local_instant = vault_file_instant(data_dir_, type);
  std::optional<core::UtcTime> cloud_instant;
  if (const auto& stamp = metadata_stamp(metadata_, type)) {
    if (auto parsed = core::parse_rfc3339(*stamp)) cloud_instant = *parsed;
  }

  const bool download = cloud_instant && (!local_instant || *cloud_instant > *local_instant);
  const bool upload =
      local_instant && (cloud_instant ? *cloud_instant < *local_instant : !(*local)->bytes.empty());
  if (download) {
    auto bytes = download_copy(type);
    if (!bytes) return failure(bytes.error());
    if (!*bytes) return {};
    if (core::Status s =
            write_downloaded_vault_file(data_dir_, services_.vault, type, **bytes, *cloud_instant);
        !s) {
      return failure(s.error());
    }
    return Outcome{false, true, std::nullopt};
  }
  if (upload) {
    if (core::Status s = manager_.api.upload_file(file, (*local)->bytes, kJson); !s) {
      return failure(s.error());
    }
    set_metadata_stamp(metadata_, type, core::to_rfc3339(*local_instant));
    return Outcome{true, false, std::nullopt};
  }
  return {};
}

core::Result<SyncResult> Pass::run() {
  SyncFlags& flags = services_.flags;
  if (!manager_.state.sync_enabled) return sync_failure_result("Sync is disabled");
  if (flags.is_syncing.exchange(true)) return sync_failure_result("Sync already in progress");
  SyncingFlag syncing(flags.is_syncing);
  emit(SyncOperation::Starting, std::nullopt, 0, 0, "Starting sync...");

  const ConnectivityStatus status = manager_.api.check_connectivity();
  flags.is_online.store(status == ConnectivityStatus::Online);
  if (status == ConnectivityStatus::SessionInvalid) {
    const std::string expired = "Session expired - please login again";
    flags.is_syncing.store(false);
    log_sync("Session invalid during sync, triggering logout");
    if (core::Status s = auth::clear_auth_if_session(services_.login, services_.credentials,
                                                     manager_.api.session_token());
        !s) {
      log_sync(fmt::format("Failed to logout: {}", s.error().text()));
    }
    if (manager_.app_handle) (void)emit_empty_event(*manager_.app_handle, "auth-invalidated");
    return stopped(sync_failure_result(expired), expired);
  }
  if (status == ConnectivityStatus::Offline) {
    const std::string offline = "Offline - changes queued";
    flags.is_syncing.store(false);
    return stopped(sync_failure_result(offline), offline);
  }

  if (core::Status s = read_metadata(); !s) return s.error();
  SyncCache cache_before = manager_.cache;
  if (metadata_.profiles && !metadata_.profiles->empty()) {
    log_sync("Detected old v1 cloud format with profiles, migrating...");
    auto migrated = migrate_v1_cloud_format(metadata_, manager_.api, services_.clock.utc_now());
    if (migrated) {
      metadata_ = std::move(*migrated);
      log_sync("Cloud migration complete");
    } else {
      log_sync(fmt::format("Cloud migration failed: {}", migrated.error().text()));
      result_.errors.push_back("Cloud migration failed: " + migrated.error().text());
    }
  }

  std::uint64_t index = 0;
  for (FileType type : sync_file_types()) {
    const std::string name(file_type_name(type));
    emit(SyncOperation::Comparing, type, index, kTotal, "Syncing " + name);
    const Outcome outcome = is_entry_file(type) ? sync_entry_file(type) : sync_vault_file(type);
    if (outcome.error) result_.errors.push_back(name + ": " + *outcome.error);
    if (outcome.uploaded) {
      emit(SyncOperation::Uploading, type, index, kTotal, "Uploading " + name);
      ++result_.uploaded;
    }
    if (outcome.downloaded) {
      emit(SyncOperation::Downloading, type, index, kTotal, "Downloading " + name);
      ++result_.downloaded;
    }
    ++index;
  }

  metadata_.last_device_sync[manager_.device_id] = now();
  if (core::Status s = upload_metadata(manager_.api, metadata_); !s) {
    // The cloud never got this pass's stamps: forget what the pass recorded,
    // so that the next pass uploads those files again and stamps them.
    manager_.cache = std::move(cache_before);
    return s.error();
  }
  manager_.state.last_sync_time = now();
  manager_.pending.changes.clear();
  if (core::Status s = save_sync_state(data_dir_, manager_.state); !s) return s.error();
  if (core::Status s = save_pending_queue(data_dir_, manager_.pending); !s) return s.error();
  if (core::Status s = save_sync_cache(data_dir_, manager_.cache); !s) {
    log_sync(fmt::format("Warning: Failed to save sync cache: {}", s.error().text()));
  }
  flags.is_syncing.store(false);
  result_.success = result_.errors.empty();
  std::string message = fmt::format("Sync complete: {} uploaded, {} downloaded", result_.uploaded,
                                    result_.downloaded);
  if (!result_.errors.empty()) message += fmt::format(", {} errors", result_.errors.size());
  emit(result_.success ? SyncOperation::Completed : SyncOperation::Error, std::nullopt, kTotal,
       kTotal, std::move(message));
  return result_;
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
