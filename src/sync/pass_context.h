// The working data of one sync pass that its per-file steps share
// (entry_file_sync.h, vault_sync.h): the manager and services, the cloud
// metadata as read and as changed by uploads, the result under construction,
// and the helpers every step uses.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "sync/cloud_metadata.h"
#include "sync/sync_pass.h"
#include "sync/tombstone_merge.h"

namespace quillet::sync {

inline constexpr std::string_view kJsonContent = "application/json";

// How one data file's step ended.
struct FileOutcome {
  bool uploaded = false;
  bool downloaded = false;
  std::optional<std::string> error;
};

FileOutcome file_failure(const core::Error& error);

class PassContext {
 public:
  PassContext(SyncManager& manager, const PassServices& services);

  SyncManager& manager;
  const PassServices& services;
  const std::filesystem::path& data_dir;
  // The metadata this pass works from, and what it was before the files'
  // steps changed it.
  CloudSyncMetadata metadata;
  CloudSyncMetadata read_metadata;
  // The files whose stamp or hash this pass set.
  std::set<FileType> written;
  SyncResult result;

  std::string now() const;
  // A "[Sync] " line.
  static void log(const std::string& line);
  // A line for the user: logged, and handed to the pages with the result.
  void notice(std::string text);

  // The cloud's tombstone list; an empty list when the cloud has none or it
  // does not read, an error when it could not be fetched.
  core::Result<std::vector<Tombstone>> cloud_tombstones();
  // Merges the cloud list into the local file, prunes it, saves it and, when
  // `upload`, reads the cloud's list once more just before putting the result
  // there, so that a list another device wrote meanwhile is merged too.
  core::Status settle_tombstones(const std::vector<Tombstone>& cloud, bool upload);
  // The file's new stamp and content hash after an upload of `content`: the
  // later of the content's newest updatedAt and now, never the stamp it
  // replaces.
  void stamp_upload(FileType type, std::string_view content);
  // A new stamp that names `hash` as the file's copy, for a cloud copy that
  // was kept as it is but that the metadata did not name: the other devices
  // see a change and merge it.
  void restamp(FileType type, std::string hash);
};

}  // namespace quillet::sync
