/*
 * Fills one dispatcher with the command families called below, so that a caller needs a single
 * call. Each family registers its own names and handlers, and a new one joins this set when its
 * call is added here.
 */
#include "commands/command_families.h"

namespace quillet::commands {

void add_all_commands(Dispatcher& dispatcher) {
  add_app_info_commands(dispatcher);
  add_data_folder_commands(dispatcher);
  add_entry_commands(dispatcher);
  add_snippet_list_commands(dispatcher);
  add_bulk_commands(dispatcher);
  add_settings_commands(dispatcher);
  add_proxy_commands(dispatcher);
  add_storage_folder_commands(dispatcher);
  add_unreadable_file_commands(dispatcher);
  add_main_page_commands(dispatcher);
  add_account_commands(dispatcher);
  add_sync_commands(dispatcher);
  add_vault_commands(dispatcher);
  add_import_commands(dispatcher);
  add_update_commands(dispatcher);
  add_expansion_commands(dispatcher);
  add_genius_commands(dispatcher);
  add_creation_commands(dispatcher);
}

}  // namespace quillet::commands
