// The typing engine's workers for genius snippets and logins fired by
// typing: a genius snippet's template is parsed and its builder opened
// (genius_trigger.h); a vault entry or an unprotected password fills the
// login form in front (expansion/password_insert.h). Each call starts one
// worker and returns at once. The user's keys typed while a builder opens go
// to it once it has the focus, not to the window behind, where the erase of
// the abbreviation would miss them: the trigger's worker runs on the
// executor of input to the window in front (which holds them meanwhile) and
// ends once the builder has the focus (or `builder_focus_limit` has passed).
#pragma once

#include <chrono>
#include <cstddef>
#include <utility>

#include "core/executor.h"
#include "expansion/expansion_workers.h"
#include "expansion/secret_clipboard.h"
#include "keyboard/hook/engine_workers.h"
#include "keyboard/shared/shared_values.h"
#include "keyboard/suggestions/caret_locator.h"

namespace quillet::genius {

// What the workers reach; all must outlive them.
struct GeniusAndPasswordParts {
  expansion::ExpansionServices services;
  // Knows a vault entry's password on the clipboard, for a lock to take off.
  expansion::VaultPasswordOnClipboard& vault_clipboard;
  keyboard::SharedValues& values;
  keyboard::CaretLocator& caret;
  core::Executor& executor;
  core::Executor& input_executor;
};

inline constexpr std::chrono::milliseconds builder_focus_limit{1000};

class GeniusAndPasswordWorkers final : public keyboard::IdleWorkers {
 public:
  explicit GeniusAndPasswordWorkers(GeniusAndPasswordParts parts) : parts_(std::move(parts)) {}

  void start_genius_trigger(storage::GeniusSnippet snippet, std::size_t chars_to_delete) override;
  void start_typed_unprotected_password(keyboard::TypedPassword password) override;
  void start_typed_vault_entry(keyboard::TypedPassword password) override;

 private:
  GeniusAndPasswordParts parts_;
};

}  // namespace quillet::genius
