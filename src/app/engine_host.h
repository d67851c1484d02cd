// The typing engine as the program runs it: the engine on the program's
// desktop and stores, with the workers of the features built beside it. Until
// those features are plugged in, each group is idle, as is the power snippet
// runner.
#pragma once

#include <memory>

#include "keyboard/feature_workers.h"
#include "keyboard/hook_event.h"
#include "keyboard/typing_engine.h"

namespace quillet::app {

struct EngineHostParts {
  platform::Desktop& desktop;
  storage::Storage& storage;
  storage::VaultState& vault;
  core::Executor& executor;
  core::Clock& clock;
};

class EngineHost {
 public:
  EngineHost(std::shared_ptr<shell::AppHandle> app, EngineHostParts parts);
  EngineHost(const EngineHost&) = delete;
  EngineHost& operator=(const EngineHost&) = delete;

  // The hook thread's handler: every event goes through the engine.
  keyboard::HookHandler handler();
  keyboard::TypingEngine& engine() { return *engine_; }

 private:
  class IdlePowerRunner final : public expansion::PowerRunner {
   public:
    void run_power_elements(std::vector<storage::PowerElement>, std::string, std::size_t) override {
    }
    void run_power_shortcut(std::vector<storage::PowerElement>, std::string) override {}
  };

  keyboard::IdleWorkers suggestions_;
  keyboard::IdleWorkers genius_and_passwords_;
  keyboard::IdleWorkers power_user_;
  keyboard::FeatureWorkers workers_{suggestions_, genius_and_passwords_, power_user_};
  keyboard::SharedValues values_;
  IdlePowerRunner power_;
  std::unique_ptr<keyboard::TypingEngine> engine_;
};

}  // namespace quillet::app
