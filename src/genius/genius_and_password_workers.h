// The typing engine's workers for genius snippets and logins fired by
// typing: a genius snippet's template is parsed and its builder opened
// (genius_trigger.h); a vault entry or an unprotected password fills the
// login form in front (expansion/password_insert.h). Each call starts one
// worker on the executor and returns at once.
#pragma once

#include <cstddef>
#include <utility>

#include "core/executor.h"
#include "expansion/expansion_workers.h"
#include "keyboard/hook/engine_workers.h"
#include "keyboard/shared/shared_values.h"
#include "keyboard/suggestions/caret_locator.h"

namespace quillet::genius {

// What the workers reach; all must outlive them.
struct GeniusAndPasswordParts {
  expansion::ExpansionServices services;
  keyboard::SharedValues& values;
  keyboard::CaretLocator& caret;
  core::Executor& executor;
};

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
