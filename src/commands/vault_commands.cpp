/*
 * Registers the vault commands, from creation, unlocking and reset to listing and changing
 * entries. The commands that change entries share one path: open_entries checks the lock and hands
 * out a copy, the handler edits that copy, and store_entries installs it whole and saves it. The
 * vault's own list is not changed before store_entries, so a rejected request leaves it as it was.
 * The listing, create and update replies pass each entry through storage::mask_vault_entry before
 * it is written as JSON.
 */
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "commands/command_args.h"
#include "commands/command_families.h"
#include "core/ids.h"
#include "core/rfc3339.h"
#include "storage/vault_lifecycle.h"
#include "storage/vault_records.h"
#include "storage/vault_state.h"

namespace quillet::commands {

namespace {

using storage::VaultEntry;
using storage::VaultState;

constexpr std::string_view kLocked = "Vault is locked";

// Starts from an explicit array, so that a vault without entries answers [] and not null, which is
// what a default-constructed JSON value would be.
nlohmann::ordered_json display_list(const std::vector<VaultEntry>& entries) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const VaultEntry& entry : entries) {
    list.push_back(core::write_value(storage::mask_vault_entry(entry)));
  }
  return list;
}

// The opening of every entry command: the auto-lock test, then a new
// activity period, then a copy of the entries to work on.
core::Result<std::vector<VaultEntry>> open_entries(VaultState& vault) {
  // The test must come before the touch: asking is what locks a vault whose period has run out,
  // and touching first would count as activity in a period that is already over.
  if (!vault.is_vault_unlocked()) return core::Error(std::string(kLocked));
  vault.touch_vault_activity();
  return vault.vault_entries_snapshot();
}

// Installs the changed copy and seals it; a failed save keeps the copy in
// memory for the next save.
core::Status store_entries(VaultState& vault, std::vector<VaultEntry> entries) {
  // save_vault takes no entries and works on what the vault holds, so the new list has to be
  // installed before the save.
  vault.set_vault_entries(std::move(entries));
  return vault.save_vault();
}

// Whether another entry already uses the abbreviation. The comparison is exact, so "sig" and "Sig"
// can both exist. except_id leaves one entry out, which lets an update keep its own abbreviation;
// when it is empty, every entry counts. With entry a holding "sig" and entry b holding "addr",
// asking for "sig" except a gives false, and except b gives true.
bool abbreviation_taken(const std::vector<VaultEntry>& entries, std::string_view abbreviation,
                        std::string_view except_id = {}) {
  for (const VaultEntry& entry : entries) {
    if (entry.abbreviation == abbreviation && (except_id.empty() || entry.id != except_id)) {
      return true;
    }
  }
  return false;
}

CommandReplyJson vault_status(VaultState& vault) {
  nlohmann::ordered_json status = nlohmann::ordered_json::object();
  status["exists"] = vault.vault_exists();
  // Asked once and reused, so the flag and the count in one reply rest on the same answer. A
  // locked vault reports 0 entries, however many its file holds.
  const bool unlocked = vault.is_vault_unlocked();
  status["unlocked"] = unlocked;
  status["entry_count"] =
      unlocked ? static_cast<std::uint64_t>(vault.vault_entries_snapshot().size()) : 0u;
  status["lock_timeout_secs"] = vault.lock_timeout_secs();
  return status;
}

CommandReplyJson vault_reset(VaultState& vault) {
  const std::filesystem::path config = vault.vault_config_path();
  const std::filesystem::path data = vault.vault_path();
  // Locking comes before the deletions, so that the vault does not stay unlocked after its files
  // are gone. It also stays locked if a deletion fails.
  vault.lock_vault();
  std::error_code error;
  // remove() sets no error for a file that does not exist, so resetting a vault without files
  // succeeds. The same makes the command repeatable: if the config was deleted but the data file
  // could not be, a second call passes this step and tries the data file again.
  if (std::filesystem::remove(config, error); error) {
    return core::Error("Delete config error: " + error.message());
  }
  if (std::filesystem::remove(data, error); error) {
    return core::Error("Delete data error: " + error.message());
  }
  return null_reply();
}

void add_vault_lifecycle_commands(Dispatcher& dispatcher) {
  dispatcher.add("vault_get_status", command([](CommandContext& context) -> CommandReplyJson {
                   return vault_status(context.vault);
                 }));
  dispatcher.add("vault_create",
                 command(
                     [](CommandContext& context, crypto::SecretBytes password) -> CommandReplyJson {
                       core::Status created = storage::vault_create(context.vault, password);
                       if (!created) return created.error();
                       return null_reply();
                     },
                     Arg<crypto::SecretBytes>{"password"}));
  dispatcher.add("vault_unlock",
                 command(
                     [](CommandContext& context, crypto::SecretBytes password) -> CommandReplyJson {
                       auto entries = storage::vault_unlock(context.vault, password);
                       if (!entries) return entries.error();
                       // Unlocking answers the entries at once, so the caller needs no separate
                       // listing command afterwards.
                       return core::write_value(entries.value());
                     },
                     Arg<crypto::SecretBytes>{"password"}));
  dispatcher.add("vault_lock", command([](CommandContext& context) -> CommandReplyJson {
                   context.vault.lock_vault();
                   return null_reply();
                 }));
  dispatcher.add("vault_reset", command([](CommandContext& context) -> CommandReplyJson {
                   return vault_reset(context.vault);
                 }));
  // The user works on the vault's entries in the main window (typing in an
  // entry's editor): a new auto-lock period, as an entry command starts one.
  // A vault whose period has run out locks here as it would on any question,
  // and stays locked. Answers the status.
  dispatcher.add("vault_note_activity", command([](CommandContext& context) -> CommandReplyJson {
                   if (context.vault.is_vault_unlocked()) context.vault.touch_vault_activity();
                   return vault_status(context.vault);
                 }));
}

CommandReplyJson create_entry(CommandContext& context, storage::VaultEntryCreate create) {
  auto entries = open_entries(context.vault);
  if (!entries) return entries.error();
  // Checked on the copy before the entry is built, so a duplicate abbreviation ends the command
  // with nothing stored.
  if (abbreviation_taken(*entries, create.abbreviation)) {
    return core::Error("Abbreviation already exists");
  }
  // One clock reading fills both time fields, so they are equal in a new entry.
  const std::string now = core::to_rfc3339(context.clock.utc_now());
  VaultEntry entry{core::new_uuid_v4(context.random),
                   std::move(create.name),
                   std::move(create.abbreviation),
                   std::move(create.username),
                   std::move(create.password),
                   std::move(create.website),
                   std::move(create.tags),
                   now,
                   now,
                   0,
                   create.auto_insert_username,
                   create.auto_submit};
  // The reply is made from entry while it still has its contents; the move into the list on the
  // next line takes them away.
  nlohmann::ordered_json display = core::write_value(storage::mask_vault_entry(entry));
  entries->push_back(std::move(entry));
  core::Status saved = store_entries(context.vault, std::move(entries).value());
  if (!saved) return saved.error();
  return display;
}

// Applies a partial change: a field that is absent from the update keeps its present value. Both
// checks, that the id exists and that the abbreviation is free, come before the first assignment.
CommandReplyJson update_entry(CommandContext& context, std::string id,
                              storage::VaultEntryUpdate update) {
  auto entries = open_entries(context.vault);
  if (!entries) return entries.error();
  auto found = std::find_if(entries->begin(), entries->end(),
                            [&](const VaultEntry& entry) { return entry.id == id; });
  if (found == entries->end()) return core::Error("Entry not found");
  // The entry's own id is left out of the search, so sending its unchanged abbreviation back is
  // accepted. An update without an abbreviation skips the search.
  if (update.abbreviation && abbreviation_taken(*entries, *update.abbreviation, id)) {
    return core::Error("Abbreviation already exists");
  }
  VaultEntry& entry = *found;
  if (update.name) entry.name = std::move(*update.name);
  if (update.abbreviation) entry.abbreviation = std::move(*update.abbreviation);
  // The username, like the website below, is moved over as an optional and not unwrapped. As an
  // absent value means "keep", this path can replace the two but not set them back to absent.
  if (update.username) entry.username = std::move(update.username);
  if (update.password) entry.password = std::move(*update.password);
  if (update.website) entry.website = std::move(update.website);
  if (update.tags) entry.tags = std::move(*update.tags);
  if (update.auto_insert_username) entry.auto_insert_username = *update.auto_insert_username;
  if (update.auto_submit) entry.auto_submit = *update.auto_submit;
  // Set even when the update carried no fields, so each accepted update command renews the time.
  entry.updated_at = core::to_rfc3339(context.clock.utc_now());
  // entry refers into the entries vector, so the reply must be built before that vector is moved
  // into store_entries.
  nlohmann::ordered_json display = core::write_value(storage::mask_vault_entry(entry));
  core::Status saved = store_entries(context.vault, std::move(entries).value());
  if (!saved) return saved.error();
  return display;
}

CommandReplyJson delete_entry(CommandContext& context, const std::string& id) {
  auto entries = open_entries(context.vault);
  if (!entries) return entries.error();
  const auto removed =
      std::erase_if(*entries, [&](const VaultEntry& entry) { return entry.id == id; });
  // An unknown id ends here, before store_entries, so it causes no write of the vault.
  if (removed == 0) return core::Error("Entry not found");
  core::Status saved = store_entries(context.vault, std::move(entries).value());
  if (!saved) return saved.error();
  return null_reply();
}

void add_vault_entry_commands(Dispatcher& dispatcher) {
  dispatcher.add("vault_get_all_entries", command([](CommandContext& context) -> CommandReplyJson {
                   auto entries = open_entries(context.vault);
                   if (!entries) return entries.error();
                   return display_list(*entries);
                 }));
  dispatcher.add("vault_create_entry",
                 command(create_entry, Arg<storage::VaultEntryCreate>{"entry"}));
  dispatcher.add("vault_update_entry", command(update_entry, Arg<std::string>{"id"},
                                               Arg<storage::VaultEntryUpdate>{"update"}));
  dispatcher.add(
      "vault_delete_entry",
      command([](CommandContext& context,
                 std::string id) -> CommandReplyJson { return delete_entry(context, id); },
              Arg<std::string>{"id"}));
}

}  // namespace

void add_vault_commands(Dispatcher& dispatcher) {
  add_vault_lifecycle_commands(dispatcher);
  add_vault_entry_commands(dispatcher);
}

}  // namespace quillet::commands
