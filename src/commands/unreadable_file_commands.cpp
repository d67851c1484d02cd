// get_unreadable_files: the entry files that could not be read in this run,
// and where each was kept, so that the window can say so in place of an
// empty list.
#include <string>

#include "commands/command_args.h"
#include "commands/command_families.h"
#include "core/utf8.h"
#include "storage/storage.h"

namespace quillet::commands {

void add_unreadable_file_commands(Dispatcher& dispatcher) {
  dispatcher.add(
      "get_unreadable_files", command([](CommandContext& context) -> CommandReplyJson {
        nlohmann::ordered_json files = nlohmann::ordered_json::array();
        for (const storage::Storage::UnreadableFile& file : context.storage.unreadable_files()) {
          const std::string kept_as = file.kept_as.string();
          nlohmann::ordered_json entry;
          entry["file"] = std::string(file.file_name);
          entry["kept_as"] = core::is_valid_utf8(kept_as) ? nlohmann::ordered_json(kept_as)
                                                          : nlohmann::ordered_json(nullptr);
          files.push_back(std::move(entry));
        }
        return files;
      }));
}

}  // namespace quillet::commands
