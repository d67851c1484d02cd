#include "app/engine_host.h"

#include <utility>

namespace quillet::app {

EngineHost::EngineHost(std::shared_ptr<shell::AppHandle> app, EngineHostParts parts)
    : engine_(std::make_unique<keyboard::TypingEngine>(
          std::move(app),
          keyboard::EngineParts{parts.desktop, parts.storage, parts.vault, parts.executor,
                                parts.clock, values_, workers_, power_})) {}

keyboard::HookHandler EngineHost::handler() {
  return
      [engine = engine_.get()](const std::shared_ptr<shell::AppHandle>&, platform::HookEvent event,
                               keyboard::HookState&,
                               const keyboard::HookFlags&) { return engine->on_hook_event(event); };
}

}  // namespace quillet::app
