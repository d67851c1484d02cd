// The engine link of the running program: the typing engine's buffer, shared
// values and popup, with the caret locator and the power snippet services the
// program made for its workers. All must outlive the link.
#pragma once

#include <utility>

#include "commands/engine_link.h"
#include "keyboard/hook/typing_engine.h"
#include "keyboard/suggestions/caret_locator.h"
#include "power/power_run_services.h"

namespace quillet::commands {

class RunningEngineLink final : public EngineLink {
 public:
  RunningEngineLink(keyboard::TypingEngine& engine, keyboard::CaretLocator& caret,
                    power::PowerRunServices power)
      : engine_(engine), caret_(caret), power_(std::move(power)) {}

  keyboard::TypedBuffer& typed_buffer() override { return engine_.buffer(); }
  keyboard::SharedValues& shared_values() override { return engine_.values(); }
  keyboard::CaretLocator& caret() override { return caret_; }
  void hide_popup() override { engine_.hide_popup(); }
  const power::PowerRunServices& power_services() override { return power_; }
  core::Executor* input_workers() override { return &engine_.executor(); }

 private:
  keyboard::TypingEngine& engine_;
  keyboard::CaretLocator& caret_;
  power::PowerRunServices power_;
};

}  // namespace quillet::commands
