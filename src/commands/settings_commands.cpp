// get_settings, update_settings and add_ignored_window: the settings kept in
// the snippet store, read and replaced whole. Nothing else is told of a
// change: every reader takes the settings from the store when it needs them.
#include <algorithm>
#include <string>
#include <utility>

#include "commands/command_args.h"
#include "commands/command_families.h"
#include "core/record.h"
#include "storage/storage.h"

namespace quillet::commands {

void add_settings_commands(Dispatcher& dispatcher) {
  dispatcher.add("get_settings", command([](CommandContext& context) -> CommandReplyJson {
                   auto settings = context.storage.current_settings();
                   if (!settings) return settings.error();
                   return core::write_record(*settings);
                 }));

  dispatcher.add("update_settings",
                 command(
                     [](CommandContext& context, storage::Settings settings) -> CommandReplyJson {
                       auto stored = context.storage.replace_settings(std::move(settings));
                       if (!stored) return stored.error();
                       return core::write_record(*stored);
                     },
                     Arg<storage::Settings>{"settings"}));

  // The test and the append happen in one hold of the write lock, so a change
  // saved by another caller in between is never overwritten.
  dispatcher.add("add_ignored_window",
                 command(
                     [](CommandContext& context, std::string title,
                        std::string class_name) -> CommandReplyJson {
                       auto& store = context.storage.snippets_store();
                       auto guard = store.write_lock();
                       if (!guard) return guard.error();
                       const storage::IgnoredWindow window{std::move(title), std::move(class_name)};
                       const auto& ignored = guard->view().settings.ignored_windows;
                       if (std::find(ignored.begin(), ignored.end(), window) != ignored.end()) {
                         return core::write_record(guard->view().settings);
                       }
                       guard->root().settings.ignored_windows.push_back(window);
                       if (core::Status saved = store.save(*guard); !saved) {
                         return saved.error().prefixed("Save error: ");
                       }
                       return core::write_record(guard->view().settings);
                     },
                     Arg<std::string>{"title"}, Arg<std::string>{"className"}));
}

}  // namespace quillet::commands
