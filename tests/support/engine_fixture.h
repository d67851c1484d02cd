// A typing engine on a simulated desktop, as a user meets it: a German or US
// keyboard, the model editor in front, the application's windows on the
// desktop, stores on a temporary folder, a virtual clock that every wait runs
// on, and a serial executor whose workers run when the test says so. The
// workers other features provide, and the power snippet runner, are recorded.
// Every swallow the engine makes must stay inside what it declared.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/executor.h"
#include "core/log.h"
#include "expansion/power_runner.h"
#include "keyboard/hook/engine_workers.h"
#include "keyboard/hook/typing_engine.h"
#include "platform/sim/sim_desktop.h"
#include "shell/sim/recording_app.h"
#include "storage/support/storage_fixture.h"
#include "storage/vault_state.h"
#include "support/sim_window_host.h"

namespace quillet::testing_support {

// Records each call as one line: "suggestions", "genius <id> <n>", ...
class RecordingWorkers final : public keyboard::EngineWorkers {
 public:
  void start_suggestions() override { add("suggestions"); }
  bool partial_match() override {
    add("partial_match");
    return swallow_tab;
  }
  void start_confirm_selection() override { add("confirm_selection"); }
  void start_genius_trigger(storage::GeniusSnippet snippet, std::size_t n) override;
  void start_typed_unprotected_password(keyboard::TypedPassword password) override;
  void start_typed_vault_entry(keyboard::TypedPassword password) override;
  void start_snippet_creator() override { add("snippet_creator"); }
  void start_context_menu(double x, double y, platform::WindowHandle source) override;
  void start_backspace_key() override { add("backspace_key"); }
  void start_enter_key() override { add("enter_key"); }
  void start_toggle_caps_lock(double x, double y) override;
  void start_cut_current_line() override { add("cut_line"); }
  void start_copy_current_line() override { add("copy_line"); }
  std::optional<platform::VirtualKey> inverter_target(platform::VirtualKey key,
                                                      const storage::Settings&) override;
  void start_tap_key(platform::VirtualKey key) override;
  void start_type_unicode_text(std::string text) override { add("type_unicode " + text); }

  // Calls other than "suggestions", in order.
  std::vector<std::string> calls() const;
  int suggestion_runs() const;
  void clear();

  bool swallow_tab = false;
  std::map<platform::VirtualKey, platform::VirtualKey> inverter_map;

 private:
  void add(std::string call);

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  int suggestions_ = 0;
};

class RecordingPowerRunner final : public expansion::PowerRunner {
 public:
  void run_power_elements(std::vector<storage::PowerElement> elements, std::string id,
                          std::size_t n) override;
  void run_power_shortcut(std::vector<storage::PowerElement> elements, std::string id) override;
  std::vector<std::string> calls() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

class EngineFixture : public ::testing::Test {
 public:
  EngineFixture();
  ~EngineFixture() override;

  // The user, with 60 ms between keys so that no key is taken for a repeat.
  void type(std::string_view text);
  void tap(platform::VirtualKey key);
  void chord(std::initializer_list<platform::VirtualKey> modifiers, platform::VirtualKey key);
  void click(platform::MouseButton button, platform::Point point);
  void wait(std::chrono::milliseconds time) { clock().advance(time); }
  // Runs every worker the engine started (their waits run on the virtual clock).
  void run_workers() { executor.run_all(); }

  std::string editor_text() { return desktop.text_of(editor.edit); }
  std::string buffer() { return engine->buffer().read_typed_buffer(); }
  void change_settings(const std::function<void(storage::Settings&)>& change);
  void add_snippet(std::string abbreviation, std::string content, bool rich_text = false);
  void show_popup();
  core::VirtualClock& clock() { return store.clock; }

  core::LogCapture log;
  StorageFixture store;
  core::SerialExecutor executor;
  core::SerialExecutor vault_executor;
  platform::sim::SimDesktop desktop{store.clock};
  SimWindowHost host{desktop};
  std::shared_ptr<shell::sim::RecordingApp> app = std::make_shared<shell::sim::RecordingApp>();
  core::SystemRandom random;
  storage::VaultState vault;
  keyboard::SharedValues values;
  RecordingWorkers workers;
  RecordingPowerRunner power;
  std::unique_ptr<keyboard::TypingEngine> engine;
  platform::sim::EditorWindow editor;
};

}  // namespace quillet::testing_support
