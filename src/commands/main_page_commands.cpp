// set_unsaved_edits: the main window's page says whether its open editor holds
// unsaved edits, so that a restart for a second launch asks there first.
#include "commands/command_args.h"
#include "commands/command_families.h"

namespace quillet::commands {

void add_main_page_commands(Dispatcher& dispatcher) {
  dispatcher.add("set_unsaved_edits", command(
                                          [](CommandContext& context, bool unsaved) {
                                            context.main_page.unsaved_edits = unsaved;
                                            return null_reply();
                                          },
                                          Arg<bool>{"unsaved"}));
}

}  // namespace quillet::commands
