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
// List, read, create, update and delete of snippets, genius snippets, power
// snippets, templates and unprotected passwords.
void add_entry_commands(Dispatcher& dispatcher);
// The snippet list without contents, its version, and whole snippets by their
// ids.
void add_snippet_list_commands(Dispatcher& dispatcher);
// The bulk commands of snippets, genius snippets, power snippets and
// unprotected passwords.
void add_bulk_commands(Dispatcher& dispatcher);
// get_settings, update_settings, add_ignored_window.
void add_settings_commands(Dispatcher& dispatcher);
// get_proxy_config, set_proxy_config.
void add_proxy_commands(Dispatcher& dispatcher);
// get_storage_directory.
void add_storage_folder_commands(Dispatcher& dispatcher);
// get_unreadable_files.
void add_unreadable_file_commands(Dispatcher& dispatcher);
// set_unsaved_edits.
void add_main_page_commands(Dispatcher& dispatcher);

// auth_init, auth_check, auth_login, auth_logout, auth_verify,
// auth_list_sessions, auth_clear_other_sessions.
void add_account_commands(Dispatcher& dispatcher);
// sync_now, sync_get_status, sync_set_enabled, sync_set_interval.
void add_sync_commands(Dispatcher& dispatcher);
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
// get_matching_snippets, trigger_expansion, expand_snippet,
// expand_power_snippet.
void add_expansion_commands(Dispatcher& dispatcher);
// parse_genius_template, expand_genius_snippet, notify_genius_builder_closed.
void add_genius_commands(Dispatcher& dispatcher);
// trigger_snippet_creation_from_selection, trigger_template_creation_from_page,
// capture_clipboard.
void add_creation_commands(Dispatcher& dispatcher);

// Every family above.
void add_all_commands(Dispatcher& dispatcher);

}  // namespace quillet::commands
