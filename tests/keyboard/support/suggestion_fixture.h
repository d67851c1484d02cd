// The suggestion popup on the engine fixture: a caret locator on the
// simulated desktop, and the keep-topmost workers on an executor of their own
// that the test runs only when it means to.
#pragma once

#include <string>
#include <string_view>

#include "core/unicode.h"
#include "keyboard/suggestions/caret_locator.h"
#include "keyboard/suggestions/suggestion_popup.h"
#include "support/engine_fixture.h"

namespace quillet::testing_support {

class SuggestionFixture : public EngineFixture {
 public:
  // Puts `text` in the typed buffer as if it had been typed.
  void set_buffer(std::string_view text) {
    engine->buffer().clear_typed_buffer();
    std::size_t pos = 0;
    while (auto c = core::scalar_at(text, pos)) {
      engine->buffer().push_typed_char(c->value);
      pos += c->length;
    }
  }
  // A window without a caret in front, at (100, 100)-(900, 700).
  platform::WindowHandle plain_window(std::u16string class_name = u"Form",
                                      std::u16string title = u"Form") {
    return desktop.open_window({.class_name = std::move(class_name), .title = std::move(title)},
                               nullptr);
  }
  bool popup_flag() { return engine->flags().popup_visible->load(); }
  bool popup_window_visible() { return app->state("popup")->visible; }

  core::SerialExecutor topmost;
  keyboard::CaretLocator caret{desktop, clock()};
  keyboard::SuggestionPopup popup{
      *engine, keyboard::SuggestionServices{desktop, *store.storage, vault, clock(), caret,
                                            executor, topmost}};
};

}  // namespace quillet::testing_support
