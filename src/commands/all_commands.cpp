#include "commands/command_families.h"

namespace quillet::commands {

void add_all_commands(Dispatcher& dispatcher) {
  add_app_info_commands(dispatcher);
  add_data_folder_commands(dispatcher);
  add_vault_commands(dispatcher);
  add_import_commands(dispatcher);
  add_update_commands(dispatcher);
}

}  // namespace quillet::commands
