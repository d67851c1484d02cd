// parse_genius_template, expand_genius_snippet and notify_genius_builder_closed:
// the genius builder's form filled in and typed in place of the abbreviation.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_args.h"
#include "commands/command_families.h"
#include "commands/engine_link.h"
#include "core/executor.h"
#include "genius/fill.h"
#include "genius/genius_completion.h"
#include "genius/parser.h"
#include "keyboard/shared/shared_values.h"
#include "storage/storage.h"

namespace quillet::commands {
namespace {

CommandReplyJson parse_genius_template(CommandContext&, std::string template_text) {
  return core::write_value(genius::parse_genius_markup(template_text));
}

CommandReplyJson expand_genius_snippet(CommandContext& context, std::string id,
                                       std::vector<core::json::Value> selections,
                                       std::uint64_t chars_to_delete) {
  auto link = engine_link(context);
  if (!link) return link.error();
  auto found = context.storage.find_genius_snippet(id);
  if (!found) return found.error();
  if (!*found) return core::Error("Genius snippet not found: " + id);
  // Only a trigger keeps a window to type into; without one the builder's
  // selections have nowhere to go.
  keyboard::SharedValues& values = (*link)->shared_values();
  const platform::WindowHandle target = values.genius_return_window.exchange({});
  if (!target) return core::Error("No genius snippet is waiting to be completed");
  std::string text = genius::fill_genius_template(
      genius::parse_genius_markup((*found)->template_text), selections);
  // Keys the user types meanwhile (an Enter after the form's last choice) come
  // after the finished text, not before the abbreviation is erased.
  core::Executor* input = (*link)->input_workers();
  (input ? *input : context.workers)
      .spawn([services = expansion_services(context), &values, target, id = std::move(id),
              text = std::move(text), n = clamp_chars_to_delete(chars_to_delete)] {
        genius::complete_genius_snippet(services, values, target, id, text, n);
      });
  return null_reply();
}

CommandReplyJson notify_genius_builder_closed(CommandContext& context) {
  auto link = engine_link(context);
  if (!link) return link.error();
  (*link)->shared_values().genius_builder_open.store(false);
  return null_reply();
}

}  // namespace

void add_genius_commands(Dispatcher& dispatcher) {
  dispatcher.add("parse_genius_template",
                 command(parse_genius_template, Arg<std::string>{"template"}));
  dispatcher.add("expand_genius_snippet",
                 command(expand_genius_snippet, Arg<std::string>{"snippetId"},
                         Arg<std::vector<core::json::Value>>{"selections"},
                         Arg<std::uint64_t>{"charsToDelete"}));
  dispatcher.add("notify_genius_builder_closed", command(notify_genius_builder_closed));
}

}  // namespace quillet::commands
