/*
 * Holds the fixed list of command names and answers lookups in it. The dispatcher asks it twice:
 * when a body is added, to refuse a name that is not listed, and when a call arrives, to learn
 * whether the body runs on the main thread or as a task. The list is a compile-time constant that
 * nothing changes afterwards, so both threads and tasks can read it without a lock, and pointers
 * and views into it stay valid for the whole run.
 */
#include "commands/command_table.h"

#include <array>

namespace quillet::commands {
namespace {

// Short names that keep each row of the table on one line.
constexpr CommandRuns on_main = CommandRuns::main;
constexpr CommandRuns as_task = CommandRuns::task;

// The size is written out and has to follow the rows. A row too many does not compile, but a row
// too few does: the last entry is then value-initialized, with an empty name and the main thread
// as its place to run. A row alone does not make a command work, since the dispatcher declines a
// call whose name has no body. Changing a row from main to task moves its body off the main
// thread, so whatever that body touches must allow this.
constexpr std::array<CommandName, 102> kCommands{{
    {"get_all_snippets", on_main},
    {"get_snippet", on_main},
    {"create_snippet", on_main},
    {"update_snippet", on_main},
    {"delete_snippet", on_main},
    {"get_settings", on_main},
    {"update_settings", on_main},
    {"add_ignored_window", on_main},
    {"trigger_snippet_creation_from_selection", on_main},
    {"trigger_template_creation_from_page", on_main},
    {"expand_snippet", on_main},
    {"get_matching_snippets", on_main},
    {"trigger_expansion", on_main},
    {"import_snippets_json", on_main},
    {"import_snippets_beeftext", on_main},
    {"import_snippets_csv", on_main},
    {"bulk_set_snippets_disabled_by_tag", on_main},
    {"bulk_set_genius_disabled_by_tag", on_main},
    {"bulk_enable_only_snippets_with_tag", on_main},
    {"bulk_enable_only_genius_with_tag", on_main},
    {"bulk_enable_all_snippets", on_main},
    {"bulk_enable_all_genius", on_main},
    {"bulk_delete_snippets", on_main},
    {"bulk_restore_snippets", on_main},
    {"bulk_delete_genius", on_main},
    {"bulk_restore_genius", on_main},
    {"bulk_add_tags_snippets", on_main},
    {"bulk_add_tags_genius", on_main},
    {"bulk_remove_tags_snippets", on_main},
    {"bulk_remove_tags_genius", on_main},
    {"bulk_toggle_disabled_snippets", on_main},
    {"bulk_toggle_disabled_genius", on_main},
    {"get_storage_directory", on_main},
    {"get_all_genius_snippets", on_main},
    {"get_genius_snippet", on_main},
    {"create_genius_snippet", on_main},
    {"update_genius_snippet", on_main},
    {"delete_genius_snippet", on_main},
    {"parse_genius_template", on_main},
    {"expand_genius_snippet", on_main},
    {"notify_genius_builder_closed", on_main},
    {"get_all_power_snippets", on_main},
    {"get_power_snippet", on_main},
    {"create_power_snippet", on_main},
    {"update_power_snippet", on_main},
    {"delete_power_snippet", on_main},
    {"bulk_delete_power", on_main},
    {"bulk_restore_power", on_main},
    {"bulk_add_tags_power", on_main},
    {"bulk_remove_tags_power", on_main},
    {"bulk_toggle_disabled_power", on_main},
    {"bulk_set_power_disabled_by_tag", on_main},
    {"bulk_enable_only_power_with_tag", on_main},
    {"bulk_enable_all_power", on_main},
    {"expand_power_snippet", on_main},
    {"vault_get_status", on_main},
    {"vault_create", on_main},
    {"vault_unlock", on_main},
    {"vault_lock", on_main},
    {"vault_reset", on_main},
    {"vault_get_all_entries", on_main},
    {"vault_create_entry", on_main},
    {"vault_update_entry", on_main},
    {"vault_delete_entry", on_main},
    {"vault_note_activity", on_main},
    {"get_all_unprotected_passwords", on_main},
    {"create_unprotected_password", on_main},
    {"update_unprotected_password", on_main},
    {"delete_unprotected_password", on_main},
    {"bulk_delete_unprotected_passwords", on_main},
    {"bulk_add_tags_unprotected_passwords", on_main},
    {"bulk_remove_tags_unprotected_passwords", on_main},
    {"bulk_toggle_disabled_unprotected_passwords", on_main},
    {"bulk_restore_unprotected_passwords", on_main},
    {"auth_login", as_task},
    {"auth_check", on_main},
    {"auth_logout", as_task},
    {"auth_verify", as_task},
    {"auth_list_sessions", as_task},
    {"auth_clear_other_sessions", as_task},
    {"auth_init", as_task},
    {"sync_now", as_task},
    {"sync_get_status", as_task},
    {"sync_set_enabled", as_task},
    {"sync_set_interval", as_task},
    {"get_all_templates", on_main},
    {"get_template", on_main},
    {"create_template", on_main},
    {"update_template", on_main},
    {"delete_template", on_main},
    {"capture_clipboard", on_main},
    {"clipboard_has_image", on_main},
    {"get_proxy_config", on_main},
    {"set_proxy_config", on_main},
    {"get_app_info", on_main},
    {"check_update_with_proxy", as_task},
    {"open_data_folder", on_main},
    {"get_unreadable_files", on_main},
    {"set_unsaved_edits", on_main},
    {"get_snippet_list", on_main},
    {"get_snippets_by_ids", on_main},
    {"get_snippet_list_version", on_main},
}};

}  // namespace

// The span refers to the constant array itself, so a caller may keep it.
std::span<const CommandName> command_table() {
  return kCommands;
}

// Compares from the first row down, so a name listed twice would be found at its earlier row. Only
// the full name counts: "get_snippet" matches the second row, and neither "get_snippet_list" nor
// "Get_snippet" does.
const CommandName* find_command(std::string_view name) {
  // Iterating by reference matters here, because the address of the entry is returned and a copy
  // would be gone after the loop.
  for (const CommandName& command : kCommands) {
    if (command.name == name) return &command;
  }
  // Null is an ordinary answer for an unknown name, so callers test for it before reading the
  // entry.
  return nullptr;
}

}  // namespace quillet::commands
