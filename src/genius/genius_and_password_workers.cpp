/*
 * Moves the work of a typed trigger off the typing engine's thread. Each start method packs what
 * its worker needs into a closure, hands it to an executor and returns. The genius trigger uses
 * the input executor and stays on it while the builder gains the focus; the two login workers use
 * the general one.
 */
#include "genius/genius_and_password_workers.h"

#include <string>
#include <utility>

#include "expansion/password_insert.h"
#include "genius/builder_window.h"
#include "genius/genius_trigger.h"
#include "genius/parser.h"

namespace quillet::genius {
namespace {

// Moves the strings out of its argument, so the callers read the id and the character count
// beforehand.
expansion::Login login_of(keyboard::TypedPassword& password) {
  return {std::move(password.username), std::move(password.password), password.auto_insert_username,
          password.auto_submit};
}

}  // namespace

void GeniusAndPasswordWorkers::start_genius_trigger(storage::GeniusSnippet snippet,
                                                    std::size_t chars_to_delete) {
  parts_.input_executor.spawn([&parts = parts_, snippet = std::move(snippet),
                               chars_to_delete]() mutable {
    // Parsed in a statement of its own: the call below moves the snippet away, and the order in
    // which its arguments are evaluated is not fixed.
    storage::ParsedTemplate parsed = parse_genius_markup(snippet.template_text);
    run_genius_trigger(*parts.services.app, parts.services.desktop.windows(), parts.caret,
                       parts.values, std::move(snippet), std::move(parsed), chars_to_delete);
    (void)wait_for_builder_focus(*parts.services.app, parts.services.clock, builder_focus_limit);
  });
}

void GeniusAndPasswordWorkers::start_typed_unprotected_password(keyboard::TypedPassword password) {
  const std::size_t n = password.chars_to_delete;
  std::string id = password.id.value_or(std::string());
  parts_.executor.spawn(
      [services = parts_.services, id = std::move(id), login = login_of(password), n] {
        expansion::insert_typed_unprotected_password(services, id, login, n);
      });
}

void GeniusAndPasswordWorkers::start_typed_vault_entry(keyboard::TypedPassword password) {
  const std::size_t n = password.chars_to_delete;
  // The services are copied into the closure, but the vault clipboard is taken by reference: its
  // mutex and remembered number work only when insertions and the vault lock share one object.
  parts_.executor.spawn([services = parts_.services, &vault_clipboard = parts_.vault_clipboard,
                         login = login_of(password), n] {
    expansion::insert_typed_vault_entry(services, vault_clipboard, login, n);
  });
}

}  // namespace quillet::genius
