// The engine link of the command tests: a typed buffer and shared values of
// its own, a caret locator and power snippet services on the test's simulated
// desktop (browser steps find no browser), and a popup hiding that is counted
// and hides the window "popup".
#pragma once

#include <atomic>
#include <memory>

#include "commands/engine_link.h"
#include "keyboard/hook/typed_buffer.h"
#include "keyboard/shared/shared_values.h"
#include "keyboard/suggestions/caret_locator.h"
#include "power/power_run_services.h"
#include "shell/app_handle.h"

namespace quillet::testing_support {

class FakeEngineLink final : public commands::EngineLink {
 public:
  FakeEngineLink(platform::Desktop& desktop, core::Clock& clock, storage::Storage& storage,
                 std::shared_ptr<shell::AppHandle> app)
      : app_(app), caret_(desktop, clock), power_{desktop, clock, storage, std::move(app), {}} {}

  keyboard::TypedBuffer& typed_buffer() override { return buffer; }
  keyboard::SharedValues& shared_values() override { return values; }
  keyboard::CaretLocator& caret() override { return caret_; }
  void hide_popup() override {
    ++popup_hidings;
    if (auto popup = app_->window("popup")) (void)popup->hide();
  }
  const power::PowerRunServices& power_services() override { return power_; }

  keyboard::TypedBuffer buffer;
  keyboard::SharedValues values;
  std::atomic<int> popup_hidings{0};

 private:
  std::shared_ptr<shell::AppHandle> app_;
  keyboard::CaretLocator caret_;
  power::PowerRunServices power_;
};

}  // namespace quillet::testing_support
