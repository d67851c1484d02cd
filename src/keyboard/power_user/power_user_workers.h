// keyboard/power_user, the power-user tools: the power-user keys, line copy
// and cut, the keyboard inverter and the caps-lock cursor indicator, offered
// to the engine as the worker group below, which also starts the snippet
// creator and the context menu. It may use keyboard/context_menu,
// keyboard/hook, keyboard/shared and the areas below the typing engine.
//
// The engine's power-user group: the power-user keys and line operations, the
// keyboard inverter, the caps-lock cursor indicator, the snippet creator and
// the context menu. Each start_ call hands its worker to the executor and
// returns at once (the hook thread never waits); the inverter's target is
// answered on the spot from the settings the engine passes.
//
// The program makes one, gives it to FeatureWorkers as the power-user group,
// starts `init_caps_lock_indicator` from the hook thread, calls
// `caps_lock_cursor().recover_at_start()` before that and
// `caps_lock_cursor().restore_at_exit()` in its shutdown hook. The commands
// that capture a selection or a page run the workers of captures.h with
// `capture_services()`.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "core/executor.h"
#include "keyboard/context_menu/capture_services.h"
#include "keyboard/hook/engine_workers.h"
#include "keyboard/power_user/caps_lock_cursor.h"
#include "keyboard/power_user/power_user_services.h"
#include "storage/storage.h"

namespace quillet::keyboard {

struct PowerUserParts {
  platform::Desktop& desktop;
  core::Clock& clock;
  // Starts each worker on a thread of its own.
  core::Executor& executor;
  storage::Storage& storage;
  SharedValues& values;
  std::shared_ptr<shell::AppHandle> app;
  // Clears the engine's typed buffer (the engine is made after this group).
  std::function<void()> clear_typed_buffer;
  // The mark kept while the system cursors are replaced.
  std::filesystem::path cursor_mark;
};

class PowerUserWorkers final : public IdleWorkers {
 public:
  explicit PowerUserWorkers(PowerUserParts parts);

  void start_snippet_creator() override;
  void start_context_menu(double mouse_x, double mouse_y, platform::WindowHandle source) override;
  void start_backspace_key() override;
  void start_enter_key() override;
  void start_toggle_caps_lock(double mouse_x, double mouse_y) override;
  void start_cut_current_line() override;
  void start_copy_current_line() override;
  std::optional<platform::VirtualKey> inverter_target(platform::VirtualKey key,
                                                      const storage::Settings& settings) override;
  void start_tap_key(platform::VirtualKey key) override;
  void start_type_unicode_text(std::string text) override;

  // The hook thread's start-up worker body.
  void init_caps_lock_indicator() { cursor_.init_caps_lock_indicator(); }
  CapsLockCursor& caps_lock_cursor() { return cursor_; }
  CaptureServices capture_services() const { return captures_; }

 private:
  core::Executor& executor_;
  PowerUserServices keys_;
  CaptureServices captures_;
  CapsLockCursor cursor_;
};

}  // namespace quillet::keyboard
