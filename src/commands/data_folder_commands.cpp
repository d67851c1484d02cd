#include <filesystem>
#include <string>
#include <system_error>

#include "commands/command_args.h"
#include "commands/command_families.h"
#include "platform/processes.h"
#include "storage/storage.h"

namespace quillet::commands {

void add_data_folder_commands(Dispatcher& dispatcher) {
  // The page names a path, but only the data folder is ever opened: a path from
  // a page could name a program, which the file manager would run.
  dispatcher.add("open_data_folder", command(
                                         [](CommandContext& context, std::string) {
                                           const std::filesystem::path& folder =
                                               context.storage.data_dir();
                                           std::error_code ignored;
                                           std::filesystem::create_directories(folder, ignored);
                                           (void)context.processes.open_folder(folder);
                                           return null_reply();
                                         },
                                         Arg<std::string>{"path"}));
}

}  // namespace quillet::commands
