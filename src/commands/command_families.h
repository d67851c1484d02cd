// The command families: each adds the bodies of its commands to the
// dispatcher from a file of its own. A family that is added here and in
// add_all_commands serves its commands; the others answer as unknown.
#pragma once

namespace quillet::commands {

class Dispatcher;
struct UpdateCheckSource;

// get_app_info.
void add_app_info_commands(Dispatcher& dispatcher);
// open_data_folder.
void add_data_folder_commands(Dispatcher& dispatcher);
// vault_get_status, vault_create, vault_unlock, vault_lock, vault_reset and
// the entry commands vault_get_all_entries, vault_create_entry,
// vault_update_entry, vault_delete_entry.
void add_vault_commands(Dispatcher& dispatcher);
// import_snippets_json, import_snippets_beeftext, import_snippets_csv.
void add_import_commands(Dispatcher& dispatcher);
// check_update_with_proxy: the manifest at the build's cloud address, through
// the proxy saved in the data folder; the second form takes both from
// `source` (tests, a local server).
void add_update_commands(Dispatcher& dispatcher);
void add_update_commands(Dispatcher& dispatcher, UpdateCheckSource source);

// Every family above.
void add_all_commands(Dispatcher& dispatcher);

}  // namespace quillet::commands
