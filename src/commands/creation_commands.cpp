// trigger_snippet_creation_from_selection, trigger_template_creation_from_page,
// capture_clipboard and clipboard_has_image: what the user sees in another
// application, or what the clipboard holds, made into the content of a new
// entry (and whether it holds a picture, which no entry takes). The two triggers
// start their capture on a worker and answer at once; the main page opens the
// editor when the capture's event arrives.
#include <string_view>

#include "clipboard/clipboard_capture.h"
#include "commands/command_args.h"
#include "commands/command_families.h"
#include "commands/engine_link.h"
#include "core/executor.h"
#include "core/log.h"
#include "keyboard/context_menu/captures.h"
#include "platform/desktop.h"

namespace quillet::commands {
namespace {

using Capture = void (*)(const keyboard::CaptureServices&);

// Logs that `name` was called and starts the capture on a worker.
CommandBody capture_trigger(std::string_view name, Capture capture) {
  return command([name, capture](CommandContext& context) -> CommandReplyJson {
    auto link = engine_link(context);
    if (!link) return link.error();
    core::log_out(core::LogTag::context_menu, std::string(name) + " called");
    context.workers.spawn(
        [services = keyboard::CaptureServices{context.desktop, context.clock,
                                              (*link)->shared_values(), context.app},
         capture] { capture(services); });
    return null_reply();
  });
}

CommandReplyJson capture_clipboard(CommandContext& context) {
  auto data = clipboard::capture_clipboard_data(context.desktop.clipboard());
  if (!data) return data.error();
  return core::write_value(*data);
}

CommandReplyJson clipboard_has_image(CommandContext& context) {
  return nlohmann::ordered_json(clipboard::clipboard_holds_image(context.desktop.clipboard()));
}

}  // namespace

void add_creation_commands(Dispatcher& dispatcher) {
  constexpr std::string_view selection = "trigger_snippet_creation_from_selection";
  constexpr std::string_view page = "trigger_template_creation_from_page";
  dispatcher.add(selection, capture_trigger(selection, keyboard::capture_selection_for_snippet));
  dispatcher.add(page, capture_trigger(page, keyboard::capture_page_for_template));
  dispatcher.add("capture_clipboard", command(capture_clipboard));
  dispatcher.add("clipboard_has_image", command(clipboard_has_image));
}

}  // namespace quillet::commands
