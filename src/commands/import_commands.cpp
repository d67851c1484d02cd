/*
 * Registers the import commands, which differ only in the storage function they run: one shared
 * body turns the page's text into a path, passes it on with the context's storage and random
 * source, and answers with the import's result or its error.
 */
#include <filesystem>
#include <string>

#include "commands/command_args.h"
#include "commands/command_families.h"
#include "storage/import_snippets.h"

namespace quillet::commands {

namespace {

using ImportFunction = core::Result<storage::ImportResult> (*)(storage::Storage&,
                                                               const std::filesystem::path&,
                                                               core::Random&);

// A command that imports the file the page names with `import`.
CommandBody import_command(ImportFunction import) {
  // The function pointer is captured by value, so the body stays usable after import_command has
  // returned.
  return command(
      [import](CommandContext& context, std::string file_path) -> CommandReplyJson {
        auto result = import(context.storage, std::filesystem::path(file_path), context.random);
        if (!result) return result.error();
        return core::write_value(result.value());
      },
      Arg<std::string>{"filePath"});
}

}  // namespace

void add_import_commands(Dispatcher& dispatcher) {
  dispatcher.add("import_snippets_json", import_command(storage::import_snippets_json));
  dispatcher.add("import_snippets_beeftext", import_command(storage::import_snippets_beeftext));
  dispatcher.add("import_snippets_csv", import_command(storage::import_snippets_csv));
}

}  // namespace quillet::commands
