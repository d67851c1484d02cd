// The engine's workers put together from the feature groups that provide them:
// the suggestion popup and the Tab partial match; genius snippets and password
// insertion; the power-user keys, line operations, keyboard inverter, snippet
// creator and context menu. Each group is an EngineWorkers that overrides only
// its own calls (deriving from IdleWorkers); this forwards every call to the
// group that owns it.
#pragma once

#include <utility>

#include "keyboard/hook/engine_workers.h"

namespace quillet::keyboard {

class FeatureWorkers final : public EngineWorkers {
 public:
  FeatureWorkers(EngineWorkers& suggestions, EngineWorkers& genius_and_passwords,
                 EngineWorkers& power_user)
      : suggestions_(suggestions),
        genius_and_passwords_(genius_and_passwords),
        power_user_(power_user) {}

  void start_suggestions() override { suggestions_.start_suggestions(); }
  bool partial_match() override { return suggestions_.partial_match(); }
  void start_confirm_selection() override { suggestions_.start_confirm_selection(); }

  void start_genius_trigger(storage::GeniusSnippet snippet, std::size_t chars_to_delete) override {
    genius_and_passwords_.start_genius_trigger(std::move(snippet), chars_to_delete);
  }
  void start_typed_unprotected_password(TypedPassword password) override {
    genius_and_passwords_.start_typed_unprotected_password(std::move(password));
  }
  void start_typed_vault_entry(TypedPassword password) override {
    genius_and_passwords_.start_typed_vault_entry(std::move(password));
  }

  void start_snippet_creator() override { power_user_.start_snippet_creator(); }
  void start_context_menu(double mouse_x, double mouse_y, platform::WindowHandle source) override {
    power_user_.start_context_menu(mouse_x, mouse_y, source);
  }
  void start_backspace_key() override { power_user_.start_backspace_key(); }
  void start_enter_key() override { power_user_.start_enter_key(); }
  void start_toggle_caps_lock(double mouse_x, double mouse_y) override {
    power_user_.start_toggle_caps_lock(mouse_x, mouse_y);
  }
  void start_cut_current_line() override { power_user_.start_cut_current_line(); }
  void start_copy_current_line() override { power_user_.start_copy_current_line(); }
  std::optional<platform::VirtualKey> inverter_target(platform::VirtualKey key,
                                                      const storage::Settings& settings) override {
    return power_user_.inverter_target(key, settings);
  }
  void start_tap_key(platform::VirtualKey key) override { power_user_.start_tap_key(key); }
  void start_type_unicode_text(std::string text) override {
    power_user_.start_type_unicode_text(std::move(text));
  }

 private:
  EngineWorkers& suggestions_;
  EngineWorkers& genius_and_passwords_;
  EngineWorkers& power_user_;
};

}  // namespace quillet::keyboard
