// get_storage_directory: the data folder's path, for the settings screen to
// show and open. Asking does not create the folder.
#include <string>

#include "commands/command_args.h"
#include "commands/command_families.h"
#include "core/utf8.h"
#include "storage/storage.h"

namespace quillet::commands {

void add_storage_folder_commands(Dispatcher& dispatcher) {
  dispatcher.add("get_storage_directory", command([](CommandContext& context) -> CommandReplyJson {
                   const std::string path = context.storage.data_dir().string();
                   if (!core::is_valid_utf8(path)) {
                     return core::Error("Failed to get storage directory path");
                   }
                   return nlohmann::ordered_json(path);
                 }));
}

}  // namespace quillet::commands
