// The workers the typing engine starts for features built beside it: the
// suggestion popup, the Tab partial match, genius snippets, password insertion,
// the snippet creator and context menu, the power-user keys and line
// operations, and the keyboard inverter.
//
// Every call comes from the hook thread while the hook-state lock is held: it
// decides at once and never waits (a worker is started on a thread of its own,
// or handed to a long-lived one). The engine has already done its own part of
// each step (buffer, flags, popup) as the comments say.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/crypto/secret.h"
#include "platform/keys.h"
#include "platform/window_system.h"
#include "storage/genius_snippet.h"
#include "storage/settings.h"

namespace quillet::keyboard {

// A password entry fired by typing its abbreviation.
struct TypedPassword {
  // The unprotected password's id; none for a vault entry.
  std::optional<std::string> id;
  std::optional<std::string> username;
  crypto::SecretBytes password;
  bool auto_insert_username = false;
  bool auto_submit = false;
  std::size_t chars_to_delete = 0;
};

class EngineWorkers {
 public:
  virtual ~EngineWorkers() = default;

  // After a typed character was pushed into the buffer, or a Backspace popped one.
  virtual void start_suggestions() = 0;
  // Tab without a modifier when the exact match fired nothing: the partial
  // match and its no-match path. True swallows the Tab.
  virtual bool partial_match() = 0;
  // Enter or Tab while the popup shows a highlight that the user moved: the
  // popup's page takes the highlighted row (the buffer is left for it).
  virtual void start_confirm_selection() = 0;

  // A genius snippet fired by its abbreviation; GENIUS_BUILDER_OPEN is already
  // set. The worker parses the template and triggers the builder.
  virtual void start_genius_trigger(storage::GeniusSnippet snippet,
                                    std::size_t chars_to_delete) = 0;
  // An unprotected password (`id` set) or a vault entry fired by its abbreviation.
  virtual void start_typed_unprotected_password(TypedPassword password) = 0;
  virtual void start_typed_vault_entry(TypedPassword password) = 0;

  // The create-snippet shortcut or a middle click.
  virtual void start_snippet_creator() = 0;
  // Alt+right click: the mouse position and the foreground window to return to.
  virtual void start_context_menu(double mouse_x, double mouse_y,
                                  platform::WindowHandle source) = 0;

  // Power-user keys and line operations.
  virtual void start_backspace_key() = 0;
  // Caps Lock as Enter; the engine has cleared the buffer and `popup_visible`.
  virtual void start_enter_key() = 0;
  virtual void start_toggle_caps_lock(double mouse_x, double mouse_y) = 0;
  virtual void start_cut_current_line() = 0;
  virtual void start_copy_current_line() = 0;

  // The keyboard inverter: the key the pressed key stands for while the
  // trigger is held (none: the key is handled as usual), and its workers.
  virtual std::optional<platform::VirtualKey> inverter_target(
      platform::VirtualKey key, const storage::Settings& settings) = 0;
  virtual void start_tap_key(platform::VirtualKey key) = 0;
  virtual void start_type_unicode_text(std::string text) = 0;
};

// Workers that do nothing, for a program or a benchmark without those
// features: no suggestions, Tab always passes on, no inverter targets.
class IdleWorkers : public EngineWorkers {
 public:
  void start_suggestions() override {}
  bool partial_match() override { return false; }
  void start_confirm_selection() override {}
  void start_genius_trigger(storage::GeniusSnippet, std::size_t) override {}
  void start_typed_unprotected_password(TypedPassword) override {}
  void start_typed_vault_entry(TypedPassword) override {}
  void start_snippet_creator() override {}
  void start_context_menu(double, double, platform::WindowHandle) override {}
  void start_backspace_key() override {}
  void start_enter_key() override {}
  void start_toggle_caps_lock(double, double) override {}
  void start_cut_current_line() override {}
  void start_copy_current_line() override {}
  std::optional<platform::VirtualKey> inverter_target(platform::VirtualKey,
                                                      const storage::Settings&) override {
    return std::nullopt;
  }
  void start_tap_key(platform::VirtualKey) override {}
  void start_type_unicode_text(std::string) override {}
};

}  // namespace quillet::keyboard
