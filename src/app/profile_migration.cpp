/*
 * Folds several folders of entry files into one set, writing that set only after the sources are
 * read. `migrate_profiles` feeds the data folder and then the listed profiles to a `Run`, whose
 * `Merged` lists hold one record per id. Totals and kept ids are taken next, since the writing
 * moves the lists out. The vault copy and the tombstones follow while the profile folders still
 * have their old paths, and then the folder is renamed. profiles.json goes after all that, because
 * its presence is what makes `profile_migration` ask for another run after a failure.
 */
#include "app/profile_migration.h"

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bookkeeping/tombstones.h"
#include "core/files.h"
#include "core/log.h"
#include "core/record.h"
#include "core/rfc3339.h"
#include "storage/genius_snippet.h"
#include "storage/power_snippet.h"
#include "storage/root_file.h"
#include "storage/snippet.h"
#include "storage/template.h"
#include "storage/unprotected_password.h"

namespace quillet::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kVaultConfig = "vault_config.json";
constexpr std::string_view kVault = "vault.json";

void log(const std::string& line) {
  core::log_err(core::LogTag::migration, line);
}

// The content of profiles.json: `profiles` has to be there, while a missing `currentProfile`
// leaves `current_profile` empty.
struct ProfilesConfig {
  std::vector<std::string> profiles;
  std::optional<std::string> current_profile;

  static auto describe() {
    using namespace core::fields;
    return record<ProfilesConfig>("ProfilesConfig", field("profiles", &ProfilesConfig::profiles),
                                  optional("currentProfile", &ProfilesConfig::current_profile))
        .all_positions_required();
  }
};

// The text in double quotes, backslashes and quotes escaped.
std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Two names come out as ["work", "home"], an empty list as [].
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += in_quotes(names[i]);
  }
  return out + "]";
}

// Looks at the path itself and does not follow a link, so a link whose target is gone still counts
// as present. A path that is not found gives false and throws nothing.
bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A profile name that is one plain folder name; others name no folder of
// "profiles" ("..", "a/b").
bool plain_folder_name(std::string_view name) {
  // The length 3 is given because the set ends in a NUL character; taken as a plain literal it
  // would stop before that character and names holding one would pass.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

core::Result<ProfilesConfig> read_profiles(const fs::path& data_dir) {
  const fs::path path = profiles_json_path(data_dir);
  if (!present(path)) return core::Error("No profiles.json found");
  auto text = core::read_file(path);
  if (!text) return text.error().prefixed("Failed to read profiles.json: ");
  auto config = core::parse_record<ProfilesConfig>(*text);
  if (!config) return config.error().prefixed("Failed to parse profiles.json: ");
  return config;
}

// The entries of one kind merged by id, in the order first met.
template <class Kind>
class Merged {
 public:
  using Root = typename Kind::Root;
  using List = std::remove_cvref_t<decltype(std::declval<Root&>().*Kind::list)>;

  // The list's size before the push is the index the new record will get, which keeps `index_` in
  // step with `list_`. A newer copy replaces the old one in its slot, so the order stays. For
  // example, id "x" dated 2024-01-05 takes slot 0, a copy dated 2024-02-01 overwrites slot 0, and
  // a third copy with that same date is dropped.
  void add(List& records) {
    for (auto& record : records) {
      const auto [at, added] = index_.try_emplace(record.id, list_.size());
      if (added) {
        list_.push_back(std::move(record));
      } else if (updated_at_is_newer(record.updated_at, list_[at->second].updated_at)) {
        list_[at->second] = std::move(record);
      }
    }
  }
  std::size_t size() const { return list_.size(); }
  // Gives the list itself, and `Run::write` moves the records out through it; `size` and the ids
  // have to be read before that.
  List& list() { return list_; }

 private:
  List list_;
  // The slot of each id in `list_`. Records are replaced but not erased one by one, so a stored
  // slot stays right while sources are added.
  std::unordered_map<std::string, std::size_t> index_;
};

// The fields that older releases did not write, with the values a record or
// file without them had: a record's tags (none) and use count (0), the
// settings of snippets.json (the defaults).
core::json::Value with_older_defaults(const core::json::Value& root, std::string_view list_key,
                                      bool has_settings) {
  using core::json::Kind;
  // A root that is no object goes back unchanged, and the reader that gets it next decides what to
  // make of it.
  if (root.kind() != Kind::object) return root;
  core::json::Object members = root.members();
  for (core::json::Member& member : members) {
    if (member.key != list_key || member.value.kind() != Kind::array) continue;
    core::json::Array records = member.value.items();
    for (core::json::Value& record : records) {
      if (record.kind() != Kind::object) continue;
      core::json::Object fields = record.members();
      // Only a missing field is added. One that is present keeps its value even if it has the
      // wrong type, so the later read can still refuse the record.
      if (!record.find("tags")) fields.push_back({"tags", core::json::Value(core::json::Array{})});
      if (!record.find("useCount")) {
        fields.push_back({"useCount", core::json::Value(std::uint64_t{0})});
      }
      record = core::json::Value(std::move(fields));
    }
    // The lists were copied out to be changed, so the new array has to be put back into its
    // member; the caller's `root` stays as it was.
    member.value = core::json::Value(std::move(records));
  }
  if (has_settings && !root.find("settings")) {
    // The default settings pass through their JSON text to become a value that can join the other
    // members. Should that text not parse, the settings are left out.
    auto defaults =
        core::json::parse(core::write_value(storage::default_snippet_data().settings).dump());
    if (defaults) members.push_back({"settings", std::move(*defaults)});
  }
  return core::json::Value(std::move(members));
}

// A profile's entry file as older releases wrote it: read as it is, or else
// with the fields they did not write filled in. The reader's error when
// neither reads.
template <class Kind>
core::Result<typename Kind::Root> read_older_file(std::string_view text) {
  // Both later failures return this first error, so the message speaks of the file as it was
  // written and not of the filled-in copy.
  auto root = storage::parse_root<typename Kind::Root>(text);
  if (root) return root;
  auto value = core::json::parse(text);
  if (!value) return root.error();
  // Has to match the key under which the kind's file keeps its records. Genius and power snippets
  // fall into the last case and share "snippets" with the plain ones.
  constexpr std::string_view list_key = std::is_same_v<Kind, storage::UnprotectedPasswordsKind>
                                            ? "passwords"
                                        : std::is_same_v<Kind, storage::TemplatesKind> ? "templates"
                                                                                       : "snippets";
  auto older = core::read_value<typename Kind::Root>(
      with_older_defaults(*value, list_key, std::is_same_v<Kind, storage::SnippetsKind>));
  if (!older) return root.error();
  return older;
}

// Collects the sources in the order they are added, and that order matters: on equal times the
// copy met first stays, and the first snippets file that offers settings or an owner id provides
// them for the whole run.
struct Run {
  // The entry file of the kind in the folder; none when it is missing or
  // cannot be read. A file of the data folder that does not parse is moved
  // aside; one of a profile is read as older releases wrote it, and named
  // in `unread` when it still does not read. `without_settings` is set when
  // the file wrote no settings (they are the defaults then).
  template <class Kind>
  std::optional<typename Kind::Root> read_entry_file(const fs::path& folder,
                                                     const std::string& profile,
                                                     bool* without_settings = nullptr) {
    const fs::path path = folder / Kind::file_name;
    auto text = core::read_file_if_present(path);
    // The outer result says whether reading worked, the inner one whether there was a file. A
    // missing file is normal and is not listed in `unread`.
    if (text && !*text) return std::nullopt;
    const std::string name = profile + "/" + std::string(Kind::file_name);
    if (!text) {
      unread.push_back(name + " (" + text.error().text() + ")");
      return std::nullopt;
    }
    if (profile.empty()) {
      if (auto root = storage::parse_root<typename Kind::Root>(**text)) return std::move(*root);
      (void)core::move_aside_unreadable(path, clock);
      return std::nullopt;
    }
    auto root = read_older_file<Kind>(**text);
    // The text is parsed a second time because `root` may already carry the filled-in defaults and
    // no longer shows whether the file had settings of its own.
    if (root && without_settings) {
      auto value = core::json::parse(**text);
      *without_settings =
          value && value->kind() == core::json::Kind::object && value->find("settings") == nullptr;
    }
    if (root) return std::move(*root);
    unread.push_back(name + " (" + core::json::without_read_text(root.error()).text() + ")");
    return std::nullopt;
  }

  template <class Kind>
  void add_file(Merged<Kind>& merged, const fs::path& folder, const std::string& profile) {
    // `Kind::list` is a pointer to the member that holds the records, which lets one function
    // serve each kind; `add` moves the records out of this temporary root.
    if (auto root = read_entry_file<Kind>(folder, profile)) merged.add((*root).*Kind::list);
  }

  // One source of entries: a profile's folder (`profile` its name), or the
  // data folder itself (an empty name).
  void add_folder(const fs::path& folder, const std::string& profile) {
    bool without_settings = false;
    if (auto root = read_entry_file<storage::SnippetsKind>(folder, profile, &without_settings)) {
      snippets.add(root->snippets);
      // Filled-in defaults must not count as a find, or they would block the real settings of a
      // later profile. If the first profile's file has no settings and the second's has, the
      // second's are kept.
      if (!settings && !without_settings) settings = std::move(root->settings);
      // Only the snippets files are asked for an owner id; `write` then puts the one found into
      // all five files.
      if (!owner_id) owner_id = std::move(root->owner_id);
    }
    add_file(genius, folder, profile);
    add_file(power, folder, profile);
    add_file(passwords, folder, profile);
    add_file(templates, folder, profile);
  }

  // Every id the merged files hold.
  std::set<std::string> kept_ids() {
    // One set for all five kinds, so an id kept as any kind of entry is found by the tombstone
    // step.
    std::set<std::string> ids;
    auto add = [&](auto& merged) {
      for (const auto& record : merged.list()) ids.insert(record.id);
    };
    add(snippets);
    add(genius);
    add(power);
    add(passwords);
    add(templates);
    return ids;
  }

  template <class Kind>
  core::Status write(Merged<Kind>& merged, std::string_view label) {
    // Starting from the kind's empty root means that a kind without records still gets its file,
    // and that the snippets keep that root's settings when no source gave any.
    typename Kind::Root root = Kind::empty_root();
    root.*Kind::list = std::move(merged.list());
    root.owner_id = owner_id;
    if constexpr (std::is_same_v<Kind, storage::SnippetsKind>) {
      if (settings) root.settings = *settings;
    }
    auto text = storage::serialize_root(root);
    if (!text) return text.error().prefixed("Failed to serialize " + std::string(label) + ": ");
    if (core::Status written = core::write_file_atomic(data_dir / Kind::file_name, *text);
        !written) {
      return written.error().prefixed("Failed to write " + std::string(Kind::file_name) + ": ");
    }
    return {};
  }

  // In this order; the first failure ends the writing.
  core::Status write_entry_files() {
    if (core::Status s = write(snippets, "snippets"); !s) return s;
    if (core::Status s = write(genius, "genius snippets"); !s) return s;
    if (core::Status s = write(power, "power snippets"); !s) return s;
    if (core::Status s = write(passwords, "passwords"); !s) return s;
    return write(templates, "templates");
  }

  // `data_dir` and `clock` come first because `Run run{data_dir, clock}` fills the members in
  // order. Both are references, so what they name must outlive the run.
  const fs::path& data_dir;
  core::Clock& clock;
  Merged<storage::SnippetsKind> snippets{};
  Merged<storage::GeniusSnippetsKind> genius{};
  Merged<storage::PowerSnippetsKind> power{};
  Merged<storage::UnprotectedPasswordsKind> passwords{};
  Merged<storage::TemplatesKind> templates{};
  std::optional<storage::Settings> settings{};
  std::optional<std::string> owner_id{};
  // Files that were there but could not be used, as "profile/file (reason)"; they end up in the
  // result's `left_behind`.
  std::vector<std::string> unread{};
};

core::Status copy_file(const fs::path& from, const fs::path& to, std::string_view name) {
  auto bytes = core::read_file(from);
  // A failed read is turned into a status, so that reading and writing errors share the prefix
  // below.
  core::Status copied = bytes ? core::write_file_atomic(to, *bytes) : core::Status(bytes.error());
  if (!copied) return copied.error().prefixed("Failed to copy " + std::string(name) + ": ");
  return {};
}

// Copies the vault of the current profile, unless the data folder holds one
// already (a run before this one copied it, and it may have changed since).
core::Result<bool> migrate_vault(const fs::path& data_dir, const std::optional<fs::path>& source) {
  // False tells the caller that nothing was copied, which is no failure; the vaults found are then
  // reported as left behind.
  if (!source) {
    log("No vault to migrate (current profile has no vault)");
    return false;
  }
  if (present(data_dir / kVaultConfig)) {
    log("Kept the vault already in the data folder");
    return false;
  }
  if (core::Status s = copy_file(*source / kVaultConfig, data_dir / kVaultConfig, kVaultConfig);
      !s) {
    return s.error();
  }
  // A source may have a configuration without vault.json; that still counts as a migrated vault.
  if (present(*source / kVault)) {
    if (core::Status s = copy_file(*source / kVault, data_dir / kVault, kVault); !s) {
      return s.error();
    }
  }
  log("Migrated vault from profile: " + source->filename().string());
  return true;
}

// The profiles' deletion lists merged into tombstones.json: each id a
// tombstone of every entry file, dated now, but for the ids the migration
// kept (a profile's deletion is no deletion of another profile's entry);
// tombstones already there stay.
core::Status migrate_tombstones(const fs::path& data_dir, const std::vector<fs::path>& folders,
                                const std::set<std::string>& kept, core::UtcTime now) {
  std::vector<sync::Tombstone> legacy;
  for (const fs::path& folder : folders) {
    auto text = core::read_file_if_present(folder / "tombstones.json");
    // A list that is missing, cannot be read or does not parse adds nothing, and the migration
    // goes on.
    if (!text || !*text) continue;
    auto read = sync::parse_tombstones(**text, now);
    if (!read) continue;
    const std::string deleted_at = core::to_rfc3339(now);
    for (sync::Tombstone& tombstone : *read) {
      if (kept.contains(tombstone.id)) continue;
      tombstone.deleted_at = deleted_at;
      legacy.push_back(std::move(tombstone));
    }
  }
  // With nothing to add, tombstones.json is not touched.
  if (legacy.empty()) return {};
  const core::Status merged =
      sync::update_tombstones(data_dir, [&](std::vector<sync::Tombstone>& tombstones) {
        // `emplace` reports true only for a pair of id and file type not seen yet. This one check
        // skips tombstones already in the file as well as repeats among the profiles: if two
        // profiles deleted "x" for the same file type, one tombstone is added.
        std::set<std::pair<std::string, std::string>> held;
        for (const sync::Tombstone& t : tombstones) held.emplace(t.id, t.file_type);
        for (sync::Tombstone& t : legacy) {
          if (held.emplace(t.id, t.file_type).second) tombstones.push_back(std::move(t));
        }
      });
  if (!merged) return merged.error().prefixed("Failed to write tombstones.json: ");
  return {};
}

}  // namespace

fs::path profiles_json_path(const fs::path& data_dir) {
  return data_dir / "profiles.json";
}

fs::path profile_dir(const fs::path& data_dir, std::string_view name) {
  return data_dir / "profiles" / name;
}

// Compares the texts, without reading them as times: "2024-05-01T10:00:00Z" is newer than
// "2024-05-01T09:00:00Z". Equal texts give false, which is what lets the copy met first stay in
// `Merged::add`.
bool updated_at_is_newer(std::string_view a, std::string_view b) {
  return a.compare(b) > 0;
}

core::Result<MigrationResult> migrate_profiles(const fs::path& data_dir, core::Clock& clock) {
  log("Starting migration from profiles to single-user data");
  auto config = read_profiles(data_dir);
  if (!config) return config.error();
  if (config->profiles.empty()) return core::Error("No profiles to migrate");
  // Read once, so the tombstones of all profiles carry the same time.
  const core::UtcTime now = clock.utc_now();

  log("Found " + std::to_string(config->profiles.size()) +
      " profiles to migrate: " + quoted_list(config->profiles));
  log("Current profile: " +
      (config->current_profile ? "Some(" + in_quotes(*config->current_profile) + ")" : "None"));

  Run run{data_dir, clock};
  // The data folder goes first, so that its records win ties and its settings and owner id come
  // before those of the profiles. The empty name marks it as the data folder in `read_entry_file`.
  run.add_folder(data_dir, "");
  std::optional<fs::path> vault_source;
  std::vector<std::string> with_vault;
  std::vector<fs::path> folders;
  for (const std::string& name : config->profiles) {
    const fs::path folder = profile_dir(data_dir, name);
    std::error_code ec;
    // The name comes from a file, so it is checked before the disk is asked about the folder. A
    // skipped profile still appears in the result's list of profiles.
    if (!plain_folder_name(name) || !fs::is_directory(folder, ec)) {
      log("Profile directory not found: " + in_quotes(folder.string()) + ", skipping");
      continue;
    }
    log("Processing profile: " + name);
    // Only folders that passed the check are kept here; the tombstone step reads these and no
    // others.
    folders.push_back(folder);
    run.add_folder(folder, name);
    if (!present(folder / kVaultConfig)) continue;
    with_vault.push_back(name);
    if (config->current_profile == name) vault_source = folder;
  }
  // Without a vault in the current profile, the first profile's that has one
  // is the vault in use; the others stay behind, named.
  if (!vault_source && !with_vault.empty())
    vault_source = profile_dir(data_dir, with_vault.front());

  // The values are given by position, so their order has to follow the members of
  // `MigrationResult`. The closing false stands until `migrate_vault` has answered.
  MigrationResult result{config->profiles,
                         run.snippets.size(),
                         run.genius.size(),
                         run.power.size(),
                         run.passwords.size(),
                         run.templates.size(),
                         false};
  // Has to come before `write_entry_files`, which moves the records away; taken later, the set
  // would no longer hold off the tombstones of kept entries.
  const std::set<std::string> kept = run.kept_ids();
  log("Writing merged data to root config directory");
  if (core::Status written = run.write_entry_files(); !written) return written.error();
  auto vault = migrate_vault(data_dir, vault_source);
  if (!vault) return vault.error();
  result.vault_migrated = *vault;
  if (core::Status s = migrate_tombstones(data_dir, folders, kept, now); !s) return s.error();

  std::string kept_in = "profiles";
  // Comes after the last read from the profile folders, whose stored paths no longer lead anywhere
  // once this rename is done.
  if (const fs::path profiles = data_dir / "profiles"; present(profiles)) {
    auto moved = core::move_aside(profiles, "migrated", clock);
    if (!moved) return moved.error().prefixed("Failed to move profiles directory aside: ");
    kept_in = moved->filename().string();
    log("Moved profiles directory aside to " + kept_in);
  }
  result.left_behind = run.unread;
  for (const std::string& name : with_vault) {
    // `vault_source` is read only when a vault was copied, and then it is set. With vaults in
    // profiles A and B and B's copied, only A is named; when the data folder kept its own vault,
    // both are.
    if (!result.vault_migrated || profile_dir(data_dir, name) != *vault_source) {
      result.left_behind.push_back("the vault of profile " + name);
    }
  }
  for (const std::string& what : result.left_behind) {
    log("Not carried over: " + what + "; kept in " + kept_in);
  }
  if (const fs::path list = profiles_json_path(data_dir); present(list)) {
    std::error_code ec;
    // A failure here is returned, because the list that stays would start the migration again at
    // the next launch.
    if (!fs::remove(list, ec)) {
      return core::os_error(ec).prefixed("Failed to delete profiles.json: ");
    }
    log("Deleted profiles.json");
  }
  if (const fs::path cache = data_dir / "sync_cache.json"; present(cache)) {
    std::error_code ec;
    // The error is not looked at: a cache that cannot be removed does not fail a migration whose
    // data is already in place.
    fs::remove(cache, ec);
    log("Cleared sync cache");
  }

  log("Migration complete!");
  log("Total snippets: " + std::to_string(result.snippets));
  log("Total genius snippets: " + std::to_string(result.genius_snippets));
  log("Total power snippets: " + std::to_string(result.power_snippets));
  log("Total passwords: " + std::to_string(result.passwords));
  log("Total templates: " + std::to_string(result.templates));
  log(std::string("Vault migrated: ") + (result.vault_migrated ? "true" : "false"));
  return result;
}

// Both functions hold their own copy of the path but only a reference to `clock`, which must
// outlive the returned value. The first answers no when profiles.json is missing, cannot be parsed
// or lists no profile, so such a file raises no error at this point.
LegacyMigration profile_migration(fs::path data_dir, core::Clock& clock) {
  return LegacyMigration{[data_dir] {
                           auto config = read_profiles(data_dir);
                           return config && !config->profiles.empty();
                         },
                         [data_dir, &clock] { return migrate_profiles(data_dir, clock); }};
}

}  // namespace quillet::app
