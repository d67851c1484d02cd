/*
 * Builds the typing engine with its feature groups and ties them together. Members are built in
 * the order the class declares them, and the engine comes last because it takes the values,
 * workers and power runner made before it. What needs the engine earlier gets it afterwards,
 * through attach or a lambda that looks it up when called.
 */
#include "app/engine_host.h"

#include <utility>

namespace quillet::app {

std::filesystem::path cursor_mark(const std::filesystem::path& data_dir) {
  return data_dir / "cursors-replaced";
}

// The earlier members copy the app handle; only the engine, built last, may move it. Without an
// expansion executor, expansions run on the common one.
EngineHost::EngineHost(std::shared_ptr<shell::AppHandle> app, EngineHostParts parts)
    : caret_(parts.desktop, parts.clock),
      suggestions_(keyboard::SuggestionServices{parts.desktop, parts.storage, parts.vault,
                                                parts.clock, caret_, parts.executor,
                                                parts.executor}),
      genius_and_passwords_(genius::GeniusAndPasswordParts{
          expansion::ExpansionServices{parts.desktop, parts.clock, parts.storage, app},
          parts.vault_clipboard, values_, caret_, parts.executor,
          parts.expansion_executor ? *parts.expansion_executor : parts.executor}),
      power_user_(keyboard::PowerUserParts{
          parts.desktop, parts.clock, parts.executor, parts.storage, values_, app,
          // Called by workers only, once the engine below exists.
          [this] { engine_->buffer().clear_typed_buffer(); }, cursor_mark(parts.data_dir)}),
      power_services_{parts.desktop, parts.clock, parts.storage, app, std::move(parts.browser)},
      engine_(std::make_unique<keyboard::TypingEngine>(
          std::move(app), keyboard::EngineParts{
                              parts.desktop, parts.storage, parts.vault,
                              parts.expansion_executor ? *parts.expansion_executor : parts.executor,
                              parts.clock, values_, workers_, power_})) {
  suggestions_.attach(*engine_);
}

EngineHost::~EngineHost() {
  // Waits here, while the members still exist, since the engine is the first of them to be
  // destroyed.
  suggestions_.wait_for_suggestions();
}

// The handler holds a plain pointer to the engine, so the host must outlive the last event. The
// engine gets the event alone.
keyboard::HookHandler EngineHost::handler() {
  return
      [engine = engine_.get()](const std::shared_ptr<shell::AppHandle>&, platform::HookEvent event,
                               keyboard::HookState&,
                               const keyboard::HookFlags&) { return engine->on_hook_event(event); };
}

void EngineHost::recover_cursors_at_start() {
  (void)power_user_.caps_lock_cursor().recover_at_start();
}

}  // namespace quillet::app
