// The typing engine as the program runs it: the engine on the program's
// desktop and stores, with the feature groups it starts workers from (the
// suggestion popup and the Tab partial match, genius snippets and password
// insertion, the power-user keys) and the power snippet runner.
//
// Every worker starts on the executor it is given (a new detached thread
// each, in the program), except the suggestion runs, which go to the
// suggestion group's one long-lived thread; the hook thread only hands work
// over. The caps-lock cursor indicator is the program's to start and to put
// right: see the calls below.
#pragma once

#include <filesystem>
#include <memory>

#include "browser/automation.h"
#include "genius/genius_and_password_workers.h"
#include "keyboard/hook/feature_workers.h"
#include "keyboard/hook/hook_event.h"
#include "keyboard/hook/typing_engine.h"
#include "keyboard/power_user/power_user_workers.h"
#include "keyboard/suggestions/caret_locator.h"
#include "keyboard/suggestions/suggestion_workers.h"
#include "power/power_snippet_runner.h"

namespace quillet::app {

// The mark kept in the data folder while the system cursors are replaced.
std::filesystem::path cursor_mark(const std::filesystem::path& data_dir);

struct EngineHostParts {
  platform::Desktop& desktop;
  storage::Storage& storage;
  storage::VaultState& vault;
  // A vault entry's password that an insertion left on the clipboard.
  expansion::VaultPasswordOnClipboard& vault_clipboard;
  core::Executor& executor;
  core::Clock& clock;
  // The data folder: the mark kept while the system cursors are replaced.
  std::filesystem::path data_dir;
  // Where the power snippets' browser steps run.
  browser::AutomationEnvironment browser;
  // Where the engine starts its own expansions and power snippets, when not on
  // `executor` (on X11 it holds the user's keys while their input is on its way).
  core::Executor* expansion_executor = nullptr;
};

class EngineHost {
 public:
  EngineHost(std::shared_ptr<shell::AppHandle> app, EngineHostParts parts);
  // Only once no event reaches the handler any more: waits for the suggestion
  // runs, which use the engine. (The program never ends it.)
  ~EngineHost();
  EngineHost(const EngineHost&) = delete;
  EngineHost& operator=(const EngineHost&) = delete;

  // The hook thread's handler: every event goes through the engine.
  keyboard::HookHandler handler();
  keyboard::TypingEngine& engine() { return *engine_; }
  keyboard::SharedValues& values() { return values_; }
  keyboard::CaretLocator& caret() { return caret_; }
  keyboard::SuggestionWorkers& suggestions() { return suggestions_; }
  keyboard::PowerUserWorkers& power_user() { return power_user_; }
  // What the power snippet runs reach (the pages' run command takes them too).
  const power::PowerRunServices& power_services() const { return power_services_; }

  // Before the hook thread starts: restores the system cursors that an
  // earlier run left replaced.
  void recover_cursors_at_start();
  // The hook thread's start-up worker: the caps-lock indicator's first update.
  void init_caps_lock_indicator() { power_user_.init_caps_lock_indicator(); }
  // Restores the system cursors when the indicator replaced them; for every
  // way the program ends that runs code.
  void restore_cursors_at_exit() { power_user_.caps_lock_cursor().restore_at_exit(); }

 private:
  keyboard::SharedValues values_;
  keyboard::CaretLocator caret_;
  keyboard::SuggestionWorkers suggestions_;
  genius::GeniusAndPasswordWorkers genius_and_passwords_;
  keyboard::PowerUserWorkers power_user_;
  keyboard::FeatureWorkers workers_{suggestions_, genius_and_passwords_, power_user_};
  power::PowerRunServices power_services_;
  power::PowerSnippetRunner power_{power_services_};
  std::unique_ptr<keyboard::TypingEngine> engine_;
};

}  // namespace quillet::app
