#include "sync/vault_sync.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/record.h"
#include "core/rfc3339.h"
#include "storage/vault_records.h"
#include "sync/content_hash.h"
#include "sync/data_file_writer.h"
#include "sync/record_merge.h"
#include "sync/sync_api_client.h"

namespace quillet::sync {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNoFile = "none";
const std::string kConfigFile(data_file_name(FileType::VaultConfig));
const std::string kDataFile(data_file_name(FileType::Vault));

using Versions = std::map<std::string, std::uint64_t>;

struct VaultPair {
  std::optional<std::string> config;
  std::optional<std::string> data;

  // A vault exists where its config does; a vault.json alone opens nothing.
  bool present() const { return config.has_value(); }
  friend bool operator==(const VaultPair&, const VaultPair&) = default;
};

std::string file_hash(const std::optional<std::string>& bytes) {
  return bytes ? local_file_hash(*bytes) : std::string(kNoFile);
}

std::string pair_hash_of(std::string_view config_hash, std::string_view data_hash) {
  return local_file_hash(fmt::format("{}:{}", config_hash, data_hash));
}

std::string pair_hash(const VaultPair& pair) {
  return pair_hash_of(file_hash(pair.config), file_hash(pair.data));
}

// What tells one vault from another: the key's salt, with the password's
// check.
std::optional<std::pair<std::string, std::string>> identity_of(const std::string& config) {
  auto read = core::parse_record<storage::VaultConfig>(config);
  if (!read) return std::nullopt;
  return std::pair(read->salt, read->password_hash);
}

std::string stamps_of(const CloudSyncMetadata& metadata) {
  return fmt::format("{}|{}", metadata_stamp(metadata, FileType::Vault).value_or(""),
                     metadata_stamp(metadata, FileType::VaultConfig).value_or(""));
}

// The pair hash the metadata names; none unless it names both files.
std::optional<std::string> metadata_pair_hash(const CloudSyncMetadata& metadata) {
  auto config = metadata_hash(metadata, FileType::VaultConfig);
  auto data = metadata_hash(metadata, FileType::Vault);
  if (!config || !data) return std::nullopt;
  return pair_hash_of(*config, *data);
}

// How a deleted entry is named in the metadata's vault deletions: its id,
// hashed.
std::string deletion_key(const storage::VaultEntry& entry) {
  return local_file_hash("vault entry " + entry.id);
}

struct MergeCounts {
  std::size_t from_cloud = 0;
  std::size_t left_out = 0;
};

// The entries of both copies by id: the later updatedAt wins, this device's
// on a tie; this device's order first. `base` is the pair this device synced
// last, which its copy grew from: a cloud entry that this device's copy lacks
// and that the base holds as the cloud does was deleted here, and is left
// out. When the cloud's copy grew from the base too (`cloud_from_base`), an
// entry of this device's copy that the cloud lacks and the base holds as it
// is was deleted in the cloud, and is left out as well. So is an entry that
// `deletions` (the metadata's) names, as it was then or older: some device
// deleted it.
std::vector<storage::VaultEntry> merged_entries(
    std::vector<storage::VaultEntry> local, std::vector<storage::VaultEntry> cloud,
    const std::vector<storage::VaultEntry>* base, bool cloud_from_base,
    const std::map<std::string, VaultDeletion>& deletions, MergeCounts& counts) {
  std::unordered_map<std::string, std::string> synced;
  if (base) {
    for (const storage::VaultEntry& entry : *base) synced.try_emplace(entry.id, entry.updated_at);
  }
  auto as_synced = [&](const storage::VaultEntry& entry) {
    auto found = synced.find(entry.id);
    return found != synced.end() && found->second == entry.updated_at;
  };
  auto deleted = [&](const storage::VaultEntry& entry) {
    if (deletions.empty()) return false;
    auto found = deletions.find(deletion_key(entry));
    return found != deletions.end() && entry.updated_at <= found->second.updated_at;
  };
  std::unordered_set<std::string> in_cloud;
  for (const storage::VaultEntry& entry : cloud) in_cloud.insert(entry.id);
  std::unordered_map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < local.size(); ++i) at.try_emplace(local[i].id, i);
  for (storage::VaultEntry& entry : cloud) {
    auto found = at.find(entry.id);
    if (found == at.end()) {
      if (as_synced(entry) || deleted(entry)) {
        ++counts.left_out;
        continue;
      }
      at.emplace(entry.id, local.size());
      local.push_back(std::move(entry));
      ++counts.from_cloud;
    } else if (entry.updated_at > local[found->second].updated_at) {
      local[found->second] = std::move(entry);
      ++counts.from_cloud;
    }
  }
  const std::size_t before = local.size();
  std::erase_if(local, [&](const storage::VaultEntry& entry) {
    return (cloud_from_base && !in_cloud.contains(entry.id) && as_synced(entry)) || deleted(entry);
  });
  counts.left_out += before - local.size();
  return local;
}

class VaultStep {
 public:
  explicit VaultStep(PassContext& pass) : pass_(pass) {}

  VaultOutcome run();

 private:
  core::Result<VaultPair> read_local();
  core::Result<VaultPair> read_cloud();
  // `read`: the hash of the local pair this pass read, when it is to be
  // written over only while it is still that pair.
  VaultOutcome download(const VaultPair& cloud,
                        const std::optional<std::string>& read = std::nullopt);
  VaultOutcome upload(const VaultPair& local);
  VaultOutcome both(const VaultPair& local, const VaultPair& cloud);
  // The merge of the entries, with the vault unlocked here; none when it
  // cannot be done (locked, or the cloud's copy does not open with this key).
  // `from_synced`: the cloud's pair holds the one this device synced last,
  // which both copies then grew from (this device's always does).
  std::optional<VaultOutcome> merge(const VaultPair& local, const VaultPair& cloud,
                                    bool from_synced);
  // Whether the cloud's pair holds the one this device synced last: no
  // device's count in the metadata fell behind the ones recorded then. A
  // cache entry without counts (none recorded yet) tells nothing against it.
  bool cloud_holds_synced() const;
  // Each device's most of the cloud's counts and of the pair synced last.
  Versions known_versions() const;
  // The entries of the pair synced last that `local` no longer holds, into
  // the metadata's vault deletions (with the vault unlocked here).
  void note_deletions(const VaultPair& local);
  // The entries of the pair synced last, kept beside the cache; none when
  // there is no such copy or it does not open with the key held.
  std::optional<std::vector<storage::VaultEntry>> synced_entries() const;
  // The pair in a folder "vault-conflict-<stamp>" of the data folder; its name.
  core::Result<std::string> keep_in_conflict_folder(const VaultPair& pair);
  // This device's pair among the backups; the name of its vault.json backup.
  std::string back_up_local();
  // The cloud's pair in sync_backups, labelled "cloud"; the name of its
  // vault.json copy (or the config's, without one).
  core::Result<std::string> keep_cloud_pair(const VaultPair& pair);
  // The pair as the one synced, with the counts of what it holds, and its
  // vault.json kept as the copy later merges grow from.
  void record(const VaultPair& local, const std::string& cloud_hash, bool verify_next,
              Versions versions);
  static VaultOutcome failed(const core::Error& error) {
    return VaultOutcome{file_failure(error), file_failure(error)};
  }

  PassContext& pass_;
  const FileSyncInfo* entry_ = nullptr;
  // The metadata's vault versions, as long as they stand for the cloud's
  // pair: not once it is another pair than the metadata names, or one that
  // does not read or is another vault's, about to be replaced.
  Versions cloud_versions_;
  FileChanges changes_;
};

core::Result<VaultPair> VaultStep::read_local() {
  VaultPair pair;
  for (FileType type : {FileType::VaultConfig, FileType::Vault}) {
    auto read = read_local_data_file(pass_.data_dir, type);
    if (!read) return read.error();
    if (*read) (type == FileType::Vault ? pair.data : pair.config) = std::move((*read)->bytes);
  }
  return pair;
}

core::Result<VaultPair> VaultStep::read_cloud() {
  VaultPair pair;
  for (FileType type : {FileType::VaultConfig, FileType::Vault}) {
    auto bytes = pass_.manager.api.download_file(data_file_name(type));
    if (!bytes) {
      if (bytes.error().text() == kFileNotFound) continue;
      return bytes.error();
    }
    (type == FileType::Vault ? pair.data : pair.config) = std::move(*bytes);
  }
  return pair;
}

void VaultStep::record(const VaultPair& local, const std::string& cloud_hash, bool verify_next,
                       Versions versions) {
  const fs::path base = vault_sync_base_path(pass_.data_dir);
  core::Status kept;
  if (local.data) kept = core::write_file_atomic(base, *local.data);
  if (!local.data || !kept) {
    std::error_code error;
    fs::remove(base, error);
    if (!kept) {
      PassContext::log("Could not keep the vault as synced; a later merge keeps deleted entries");
    }
  }
  record_synced_file(pass_.manager.cache, FileType::Vault,
                     {pair_hash(local), stamps_of(pass_.metadata), pass_.now(), cloud_hash,
                      verify_next, std::move(versions)});
}

bool VaultStep::cloud_holds_synced() const {
  if (!entry_ || !entry_->vault_versions) return true;
  const Versions& cloud = cloud_versions_;
  for (const auto& [device, count] : *entry_->vault_versions) {
    auto found = cloud.find(device);
    if (found == cloud.end() || found->second < count) return false;
  }
  return true;
}

Versions VaultStep::known_versions() const {
  Versions versions = cloud_versions_;
  if (entry_ && entry_->vault_versions) {
    for (const auto& [device, count] : *entry_->vault_versions) {
      std::uint64_t& most = versions[device];
      most = std::max(most, count);
    }
  }
  return versions;
}

void VaultStep::note_deletions(const VaultPair& local) {
  if (!local.data || !pass_.services.vault.is_vault_unlocked()) return;
  const auto base = synced_entries();
  auto held = pass_.services.vault.open_with_held_key(*local.data);
  if (!base || !held || !*held) return;
  std::unordered_set<std::string> ids;
  for (const storage::VaultEntry& entry : **held) ids.insert(entry.id);
  const std::string now = core::to_rfc3339(pass_.services.clock.utc_now());
  for (const storage::VaultEntry& entry : *base) {
    if (!ids.contains(entry.id)) {
      add_vault_deletion(pass_.metadata, deletion_key(entry), {entry.updated_at, now});
    }
  }
}

std::optional<std::vector<storage::VaultEntry>> VaultStep::synced_entries() const {
  if (!entry_ || !entry_->vault_versions) return std::nullopt;
  auto bytes = core::read_file_if_present(vault_sync_base_path(pass_.data_dir));
  if (!bytes || !*bytes) return std::nullopt;
  auto entries = pass_.services.vault.open_with_held_key(**bytes);
  if (!entries || !*entries) return std::nullopt;
  return std::move(**entries);
}

core::Result<std::string> VaultStep::keep_in_conflict_folder(const VaultPair& pair) {
  const std::string base =
      "vault-conflict-" + core::utc_compact_timestamp(pass_.services.clock.utc_now());
  fs::path folder = pass_.data_dir / base;
  std::error_code error;
  for (int n = 2; fs::exists(folder, error); ++n)
    folder = pass_.data_dir / fmt::format("{}-{}", base, n);
  fs::create_directories(folder, error);
  if (error) return core::os_error(error).prefixed("Failed to create directory: ");
  if (pair.data) {
    if (core::Status s = core::write_file_atomic(folder / kDataFile, *pair.data); !s) {
      return s.error();
    }
  }
  if (pair.config) {
    if (core::Status s = core::write_file_atomic(folder / kConfigFile, *pair.config); !s) {
      return s.error();
    }
  }
  return folder.filename().string();
}

std::string VaultStep::back_up_local() {
  const core::UtcTime now = pass_.services.clock.utc_now();
  for (FileType type : {FileType::VaultConfig, FileType::Vault}) {
    backup_data_file(pass_.data_dir, type, now);
  }
  return "sync_backups/" + core::utc_compact_timestamp(now) + "_" + kDataFile;
}

core::Result<std::string> VaultStep::keep_cloud_pair(const VaultPair& pair) {
  const core::UtcTime now = pass_.services.clock.utc_now();
  std::string named;
  for (FileType type : {FileType::VaultConfig, FileType::Vault}) {
    const auto& bytes = type == FileType::Vault ? pair.data : pair.config;
    if (!bytes) continue;
    auto kept = keep_copy(pass_.data_dir, "cloud", data_file_name(type), *bytes, now);
    if (!kept) return kept.error();
    named = "sync_backups/" + kept->filename().string();
  }
  return named;
}

VaultOutcome VaultStep::download(const VaultPair& cloud, const std::optional<std::string>& read) {
  // No save writes the vault while the pass checks and replaces its files.
  auto files = pass_.services.vault.hold_files();
  if (read && local_vault_pair_hash(pass_.data_dir) != *read) {
    PassContext::log("Skipping the vault (changed locally during sync)");
    return {};
  }
  // The files a vault.json of the cloud does not replace stay beside it.
  if (!cloud.data) {
    (void)core::move_aside_unreadable(pass_.data_dir / kDataFile, pass_.services.clock);
  }
  auto stamped =
      core::parse_rfc3339(metadata_stamp(pass_.read_metadata, FileType::Vault).value_or(""));
  const core::UtcTime instant = stamped ? *stamped : pass_.services.clock.utc_now();
  VaultOutcome outcome;
  if (cloud.data) {
    if (core::Status s = write_downloaded_vault_file(pass_.data_dir, pass_.services.vault,
                                                     FileType::Vault, *cloud.data, instant);
        !s) {
      return failed(s.error());
    }
    outcome.data.downloaded = true;
  }
  if (core::Status s = write_downloaded_vault_file(pass_.data_dir, pass_.services.vault,
                                                   FileType::VaultConfig, *cloud.config, instant);
      !s) {
    return failed(s.error());
  }
  outcome.config.downloaded = true;
  record(cloud, pair_hash(cloud), false, cloud_versions_);
  return outcome;
}

VaultOutcome VaultStep::upload(const VaultPair& local) {
  VaultOutcome outcome;
  if (local.data) {
    if (core::Status s = pass_.manager.api.upload_file(kDataFile, *local.data, kJsonContent); !s) {
      return failed(s.error());
    }
    outcome.data.uploaded = true;
  }
  if (core::Status s = pass_.manager.api.upload_file(kConfigFile, *local.config, kJsonContent);
      !s) {
    return failed(s.error());
  }
  outcome.config.uploaded = true;
  // One stamp for both files, they went up together: the pair's update time,
  // moved past the stamp it replaces.
  auto instant =
      vault_file_instant(pass_.data_dir, local.data ? FileType::Vault : FileType::VaultConfig);
  if (!instant) instant = pass_.services.clock.utc_now();
  if (auto old = core::parse_rfc3339(metadata_stamp(pass_.metadata, FileType::Vault).value_or(""));
      old && *old >= *instant) {
    instant = *old + std::chrono::nanoseconds(1);
  }
  const std::string stamp = core::to_rfc3339(*instant);
  note_deletions(local);
  // This device's upload counts one more of its own.
  Versions versions = known_versions();
  ++versions[pass_.manager.device_id];
  pass_.metadata.vault_versions = versions;
  set_metadata_stamp(pass_.metadata, FileType::Vault, stamp);
  set_metadata_hash(pass_.metadata, FileType::Vault, file_hash(local.data));
  pass_.written.insert(FileType::Vault);
  set_metadata_stamp(pass_.metadata, FileType::VaultConfig, stamp);
  set_metadata_hash(pass_.metadata, FileType::VaultConfig, file_hash(local.config));
  pass_.written.insert(FileType::VaultConfig);
  record(local, pair_hash(local), true, std::move(versions));
  return outcome;
}

std::optional<VaultOutcome> VaultStep::merge(const VaultPair& local, const VaultPair& cloud,
                                             bool from_synced) {
  storage::VaultState& vault = pass_.services.vault;
  if (!local.data || !cloud.data || !vault.is_vault_unlocked()) return std::nullopt;
  auto theirs = vault.open_with_held_key(*cloud.data);
  auto mine = vault.open_with_held_key(*local.data);
  if (!theirs || !*theirs || !mine || !*mine) return std::nullopt;
  const std::optional<std::vector<storage::VaultEntry>> base = synced_entries();
  MergeCounts counts;
  {
    // A save made since the pass read the files is merged at the next pass;
    // the entries held now, which a change installs before it saves them,
    // are the ones merged and sealed.
    auto files = vault.hold_files();
    if (local_vault_pair_hash(pass_.data_dir) != pair_hash(local)) {
      PassContext::log("Skipping the vault (changed locally during sync)");
      return VaultOutcome{};
    }
    if (!vault.is_vault_unlocked()) return std::nullopt;
    std::vector<storage::VaultEntry> merged =
        merged_entries(vault.vault_entries_snapshot(), std::move(**theirs), base ? &*base : nullptr,
                       from_synced, pass_.read_metadata.vault_deletions, counts);
    vault.set_vault_entries(std::move(merged));
    if (core::Status s = vault.save_vault_held(); !s) return failed(s.error());
  }
  auto saved = read_local();
  if (!saved) return failed(saved.error());
  PassContext::log(
      fmt::format("Merged the vault: {} entries taken from the cloud", counts.from_cloud));
  if (counts.left_out > 0) {
    PassContext::log(
        fmt::format("{} vault entries deleted on one side were left out", counts.left_out));
  }
  VaultOutcome outcome = upload(*saved);
  outcome.data.downloaded = !outcome.data.error;
  return outcome;
}

VaultOutcome VaultStep::both(const VaultPair& local, const VaultPair& cloud) {
  if (local == cloud) {
    record(local, pair_hash(cloud), false, known_versions());
    return {};
  }
  if (identity_of(*local.config) != identity_of(*cloud.config)) {
    // Another vault: neither pair is ever written over the other.
    if (entry_ && changes_.local_changed && !changes_.cloud_changed) {
      auto kept = keep_in_conflict_folder(cloud);
      if (!kept) return failed(kept.error());
      cloud_versions_.clear();
      VaultOutcome outcome = upload(local);
      pass_.notice(fmt::format(
          "The vault was made anew on this device and replaced the one in the cloud; the cloud's "
          "vault is kept in the folder {} of the data folder, where its own password opens it",
          *kept));
      return outcome;
    }
    auto kept = keep_in_conflict_folder(local);
    if (!kept) return failed(kept.error());
    VaultOutcome outcome = download(cloud);
    pass_.notice(fmt::format(
        "The cloud holds another vault than this device's: this device now has the cloud's "
        "vault, and its own is kept in the folder {} of the data folder, where its own "
        "password opens it",
        *kept));
    return outcome;
  }
  const bool cloud_changed =
      changes_.cloud_changed || !entry_ || entry_->cloud_hash != pair_hash(cloud);
  const bool from_synced = cloud_holds_synced();
  if (!changes_.local_changed) {
    if (from_synced) {
      back_up_local();
      return download(cloud, pair_hash(local));
    }
    // Written over by a device that had not seen this one's last sync: what
    // only this device holds would go with a download.
    if (auto merged = merge(local, cloud, false)) return *merged;
    PassContext::log(
        "The cloud's vault does not hold what this device synced last; it is merged here once "
        "the vault is unlocked");
    return {};
  }
  if (!cloud_changed) return upload(local);
  if (auto merged = merge(local, cloud, from_synced)) return *merged;
  // Locked here: the later copy wins whole, and the other is kept.
  const auto local_instant = vault_file_instant(pass_.data_dir, FileType::Vault);
  const auto cloud_instant =
      core::parse_rfc3339(metadata_stamp(pass_.read_metadata, FileType::Vault).value_or(""));
  if (cloud_instant && (!local_instant || *cloud_instant > *local_instant)) {
    const std::string kept = back_up_local();
    VaultOutcome outcome = download(cloud, pair_hash(local));
    pass_.notice(fmt::format(
        "The vault changed on this device and on another one while it was locked here: the other "
        "device's entries were taken, and this device's are kept as {} (with its "
        "vault_config.json beside it; the same password opens it)",
        kept));
    return outcome;
  }
  auto kept = keep_cloud_pair(cloud);
  if (!kept) return failed(kept.error());
  VaultOutcome outcome = upload(local);
  pass_.notice(fmt::format(
      "The vault changed on this device and on another one while it was locked here: this "
      "device's entries went to the cloud, and the other device's are kept as {} (with its "
      "vault_config.json beside it; the same password opens it)",
      *kept));
  return outcome;
}

VaultOutcome VaultStep::run() {
  auto local = read_local();
  if (!local) return failed(local.error());
  const std::string name(file_type_name(FileType::Vault));
  auto cached = pass_.manager.cache.files.find(name);
  if (cached != pass_.manager.cache.files.end()) entry_ = &cached->second;
  const bool damaged_local =
      (local->config && !check_data_file(FileType::VaultConfig, *local->config)) ||
      (local->data && !check_data_file(FileType::Vault, *local->data));
  std::optional<std::string> local_hash;
  if (local->present()) local_hash = pair_hash(*local);
  changes_ = detect_file_changes(entry_, local_hash, stamps_of(pass_.read_metadata),
                                 metadata_pair_hash(pass_.read_metadata));
  const bool verify = entry_ && entry_->verify_next;
  if (!damaged_local && !changes_.local_changed && !changes_.cloud_changed && !verify &&
      local->present()) {
    return {};
  }

  auto cloud = read_cloud();
  if (!cloud) return failed(cloud.error());
  cloud_versions_ = pass_.read_metadata.vault_versions;
  core::Status unreadable;
  if (cloud->config) unreadable = check_cloud_copy(FileType::VaultConfig, *cloud->config);
  if (unreadable && cloud->data) unreadable = check_cloud_copy(FileType::Vault, *cloud->data);
  if (!unreadable) {
    // A reply damaged on its way reads again at the next pass; the same pair
    // again is the cloud's own, which a device with a good vault replaces.
    const std::string damaged = pair_hash(*cloud);
    if (!local->present() || damaged_local || !entry_ || entry_->cloud_hash != damaged) {
      FileSyncInfo info = entry_ ? *entry_ : FileSyncInfo{"",           std::nullopt, pass_.now(),
                                                          std::nullopt, false,        std::nullopt};
      info.cloud_hash = damaged;
      record_synced_file(pass_.manager.cache, FileType::Vault, std::move(info));
      return failed(unreadable.error());
    }
    auto kept = keep_cloud_pair(*cloud);
    if (!kept) return failed(kept.error());
    cloud_versions_.clear();
    VaultOutcome outcome = upload(*local);
    pass_.notice(fmt::format(
        "The vault's files in the cloud did not read; this device's vault replaced them, and they "
        "are kept as {}",
        *kept));
    return outcome;
  }
  if (!cloud->config && cloud->data) {
    // A vault.json alone opens nothing; it is kept before anything replaces it.
    if (local->present()) (void)keep_cloud_pair(*cloud);
    *cloud = VaultPair{};
  }
  if (const auto named = metadata_pair_hash(pass_.read_metadata);
      cloud->present() && named && *named != pair_hash(*cloud)) {
    cloud_versions_.clear();
    // Not the pair one pass wrote: two writers overlapped, or one's upload
    // came late. Left alone once; still so at the next pass, it is repaired.
    const std::string torn = pair_hash(*cloud);
    const bool seen_before = entry_ && entry_->cloud_hash == torn;
    if (!seen_before || !local->present() || damaged_local) {
      FileSyncInfo info = entry_ ? *entry_ : FileSyncInfo{"",           std::nullopt, pass_.now(),
                                                          std::nullopt, false,        std::nullopt};
      info.cloud_hash = torn;
      record_synced_file(pass_.manager.cache, FileType::Vault, std::move(info));
      PassContext::log(
          "The vault's files in the cloud were not written together; left as they "
          "are for now");
      return {};
    }
    // Of the same vault, the cloud's entries join this device's: which pass
    // they came from is not known, so nothing is taken for deleted.
    if (identity_of(*local->config) == identity_of(*cloud->config)) {
      if (auto merged = merge(*local, *cloud, false)) return *merged;
    }
    auto kept = keep_cloud_pair(*cloud);
    if (!kept) return failed(kept.error());
    VaultOutcome outcome = upload(*local);
    pass_.notice(fmt::format(
        "The vault's two files in the cloud were not written together; this device's vault "
        "replaced them, and they are kept as {}",
        *kept));
    return outcome;
  }

  if (damaged_local) {
    if (!cloud->present()) {
      const core::Error error("The vault's files do not read; not uploaded");
      pass_.notice("The vault's files on this device do not read: they were not uploaded");
      return failed(error);
    }
    for (const std::string& file : {kConfigFile, kDataFile}) {
      if (auto moved = core::move_aside_unreadable(pass_.data_dir / file, pass_.services.clock);
          !moved) {
        return failed(moved.error());
      }
    }
    pass_.notice(
        "The vault's files on this device did not read: they are kept beside the data as "
        "\".unreadable\" copies, and the cloud's vault took their place");
    return download(*cloud);
  }
  if (!local->present() && !cloud->present()) return {};
  if (!local->present()) {
    PassContext::log("Downloading the vault (no local data)");
    if (local->data) {
      (void)core::move_aside_unreadable(pass_.data_dir / kDataFile, pass_.services.clock);
    }
    return download(*cloud);
  }
  if (!cloud->present()) {
    PassContext::log("Uploading the vault (no cloud data)");
    return upload(*local);
  }
  return both(*local, *cloud);
}

}  // namespace

VaultOutcome sync_vault(PassContext& pass) {
  return VaultStep(pass).run();
}

fs::path vault_sync_base_path(const fs::path& data_dir) {
  return data_dir / kVaultSyncBaseFile;
}

std::optional<std::string> local_vault_pair_hash(const fs::path& data_dir) {
  VaultPair pair;
  for (FileType type : {FileType::VaultConfig, FileType::Vault}) {
    auto bytes = core::read_file_if_present(data_dir / data_file_name(type));
    if (!bytes) return std::string("unreadable");
    (type == FileType::Vault ? pair.data : pair.config) = std::move(*bytes);
  }
  if (!pair.present()) return std::nullopt;
  return pair_hash(pair);
}

}  // namespace quillet::sync
