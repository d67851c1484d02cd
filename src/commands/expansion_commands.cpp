// get_matching_snippets, trigger_expansion, expand_snippet and
// expand_power_snippet: the suggestion search over every entry kind, and the
// entry a page picked made to act in the application the user types in. Each
// action runs on a worker of its own; the command answers once it is started.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_args.h"
#include "commands/command_families.h"
#include "commands/engine_link.h"
#include "core/executor.h"
#include "expansion/expansion_workers.h"
#include "expansion/password_insert.h"
#include "expansion/placeholders.h"
#include "genius/genius_trigger.h"
#include "genius/parser.h"
#include "keyboard/hook/typed_buffer.h"
#include "keyboard/suggestions/search.h"
#include "keyboard/suggestions/suggestion_sources.h"
#include "platform/desktop.h"
#include "power/power_snippet_runner.h"
#include "storage/storage.h"
#include "storage/vault_state.h"

namespace quillet::commands {
namespace {

using Json = nlohmann::ordered_json;

CommandReplyJson get_matching_snippets(CommandContext& context, std::string input,
                                       std::uint64_t max_results) {
  auto snippets = context.storage.read_lock_snippets();
  if (!snippets) return snippets.error();
  // The settings sit in the same root as the snippets. They are copied out first because the read
  // result is moved into the sources on the next statement, and both then come from one state of
  // the store.
  const storage::Settings settings = (*snippets)->root().settings;
  const keyboard::SuggestionSources sources(context.storage, context.vault, settings,
                                            std::move(*snippets));
  // The matches are serialized while the sources, which the collections come from, are still in
  // scope.
  return keyboard::serialize_snippet_matches(
      keyboard::search_matches(input, sources.collections(), max_results));
}

// The entry a pick found: the work that makes it act, started once every test
// has passed.
using Action = std::function<void()>;

// Empties the typed buffer, hides the popup and starts the action's worker.
void act(CommandContext& context, EngineLink& link, Action action) {
  // Emptied before the worker starts, so the erased word is not counted again by a next pick. The
  // caller must have read its character count by now.
  link.typed_buffer().clear_typed_buffer();
  link.hide_popup();
  context.workers.spawn(std::move(action));
}

// Takes the fields singly because vault entries and unprotected passwords are different types;
// their order must match that of Login.
expansion::Login login_of(const std::optional<std::string>& username,
                          const crypto::SecretBytes& password, bool auto_insert_username,
                          bool auto_submit) {
  return {username, password, auto_insert_username, auto_submit};
}

// The action of the first entry with the id, in the order snippets, genius
// snippets, vault entries (while unlocked), unprotected passwords, power
// snippets, enabled templates; a store that cannot be read holds none. None
// when no kind holds the id; the error of a disabled entry.
core::Result<std::optional<Action>> pick_action(CommandContext& context, EngineLink& link,
                                                const std::string& id, std::size_t n) {
  const expansion::ExpansionServices services = expansion_services(context);
  // A failed read and an unknown id both make this condition false, and the search goes on with
  // the next kind.
  if (auto found = context.storage.find_snippet(id); found && *found) {
    const storage::Snippet& snippet = **found;
    // Returning here ends the search: an entry of a later kind with the same id is not tried in
    // place of a disabled one.
    if (snippet.disabled) return core::Error("Snippet is disabled");
    // Rendered now and not in the worker, so placeholders that depend on the clock show the moment
    // of the pick.
    std::string content = expansion::render_placeholders(snippet.content, context.clock);
    return std::optional<Action>(
        [services, id, content = std::move(content), rich = snippet.is_rich_text, n]() mutable {
          expansion::expand_picked_snippet(services, std::move(id), std::move(content), rich, n);
        });
  }
  if (auto found = context.storage.find_genius_snippet(id); found && *found) {
    storage::GeniusSnippet snippet = std::move(**found);
    if (snippet.disabled) return core::Error("Genius snippet is disabled");
    storage::ParsedTemplate parsed = genius::parse_genius_markup(snippet.template_text);
    // Set before the worker starts, so that no suggestion run shows the popup
    // over the builder.
    link.shared_values().genius_builder_open.store(true);
    // The windows and the link are captured by reference, so both must outlive the worker. The
    // snippet and its parsed form are moved in, which is why the lambda is mutable. The builder
    // flag set above is cleared by notify_genius_builder_closed.
    return std::optional<Action>([app = context.app, &windows = context.desktop.windows(), &link,
                                  snippet = std::move(snippet), parsed = std::move(parsed),
                                  n]() mutable {
      genius::run_genius_trigger(*app, windows, link.caret(), link.shared_values(),
                                 std::move(snippet), std::move(parsed), n);
    });
  }
  // While the vault is locked its entries are passed over, and an id only the vault holds ends as
  // not found.
  if (context.vault.is_vault_unlocked()) {
    for (const storage::VaultEntry& entry : context.vault.vault_entries_snapshot()) {
      if (entry.id != id) continue;
      // The entry refers into a snapshot that ends with the loop, so the login is made now and
      // held by the action. The vault clipboard is held by reference and must outlive the worker.
      return std::optional<Action>(
          [services, &vault_clipboard = context.vault_clipboard,
           login = login_of(entry.username, entry.password, entry.auto_insert_username,
                            entry.auto_submit),
           n] { expansion::insert_picked_vault_entry(services, vault_clipboard, login, n); });
    }
  }
  if (auto passwords = context.storage.snapshot_unprotected_passwords()) {
    for (const storage::UnprotectedPassword& password : *passwords) {
      if (password.id != id) continue;
      return std::optional<Action>(
          [services,
           login = login_of(password.username, password.password, password.auto_insert_username,
                            password.auto_submit),
           n] { expansion::insert_picked_unprotected_password(services, login, n); });
    }
  }
  if (auto found = context.storage.find_power_snippet(id); found && *found) {
    if ((*found)->disabled) return core::Error("Power snippet is disabled");
    // The init capture copies the services out of the link, so the run does not hold a reference
    // to the link's own object.
    return std::optional<Action>(
        [power = link.power_services(), elements = std::move((*found)->elements), id, n]() mutable {
          power::run_power_snippet_command(power, std::move(elements), std::move(id), n);
        });
  }
  // The snapshot holds enabled templates only, so a disabled one is reported as not found and not
  // as disabled.
  if (auto templates = context.storage.snapshot_enabled_templates()) {
    for (storage::Template& entry : *templates) {
      if (entry.id != id) continue;
      return std::optional<Action>(
          [services, id, data = std::move(entry.clipboard_data), n]() mutable {
            expansion::expand_picked_template(services, std::move(id), std::move(data), n);
          });
    }
  }
  // A success holding nothing, which trigger_expansion turns into its "Snippet not found" answer.
  return std::optional<Action>();
}

CommandReplyJson trigger_expansion(CommandContext& context, std::string id) {
  auto link = engine_link(context);
  if (!link) return link.error();
  // Counted before act empties the buffer. With "dear sig" typed, the last word is "sig" and three
  // characters are erased.
  const std::size_t n = chars_of_typed_word((*link)->typed_buffer().read_typed_buffer());
  auto action = pick_action(context, **link, id, n);
  if (!action) return action.error();
  if (!*action) return core::Error("Snippet not found: " + id);
  act(context, **link, std::move(**action));
  // Reached only with an action in hand: after an error or an unknown id the typed buffer and the
  // popup stay as they were.
  return null_reply();
}

// Works on the id and content the page sends, with no lookup in the store and no need of a running
// engine.
CommandReplyJson expand_snippet(CommandContext& context, std::string id, std::string content,
                                std::uint64_t chars_to_delete) {
  std::string rendered = expansion::render_placeholders(content, context.clock);
  // The worker runs after this call has returned, so it owns its strings and refers to none of the
  // parameters.
  context.workers.spawn([services = expansion_services(context), id = std::move(id),
                         rendered = std::move(rendered),
                         n = clamp_chars_to_delete(chars_to_delete)]() mutable {
    expansion::run_expand_snippet(services, std::move(id), std::move(rendered), n);
  });
  return null_reply();
}

CommandReplyJson expand_power_snippet(CommandContext& context, std::string id,
                                      std::uint64_t chars_to_delete) {
  auto link = engine_link(context);
  if (!link) return link.error();
  auto found = context.storage.find_power_snippet(id);
  // The store's error is returned here, where pick_action would go on to the next kind.
  if (!found) return found.error();
  if (!*found) return core::Error("Power snippet not found: " + id);
  if ((*found)->disabled) return core::Error("Power snippet is disabled");
  // The id is moved only now, after the messages above that may need it. The typed buffer and
  // popup are left alone; the count to erase comes from the page and is capped at 1000.
  context.workers.spawn([power = (*link)->power_services(),
                         elements = std::move((*found)->elements), id = std::move(id),
                         n = clamp_chars_to_delete(chars_to_delete)]() mutable {
    power::run_power_snippet_command(power, std::move(elements), std::move(id), n);
  });
  return null_reply();
}

}  // namespace

void add_expansion_commands(Dispatcher& dispatcher) {
  // The Arg entries stand in the order of the function's parameters after the context, and their
  // names are the ones the page must use.
  dispatcher.add("get_matching_snippets", command(get_matching_snippets, Arg<std::string>{"input"},
                                                  Arg<std::uint64_t>{"maxResults"}));
  dispatcher.add("trigger_expansion", command(trigger_expansion, Arg<std::string>{"snippetId"}));
  dispatcher.add("expand_snippet",
                 command(expand_snippet, Arg<std::string>{"snippetId"}, Arg<std::string>{"content"},
                         Arg<std::uint64_t>{"charsToDelete"}));
  dispatcher.add("expand_power_snippet",
                 command(expand_power_snippet, Arg<std::string>{"snippetId"},
                         Arg<std::uint64_t>{"charsToDelete"}));
}

}  // namespace quillet::commands
