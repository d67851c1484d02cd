// The typing engine as the program builds it, on the simulated desktop: each
// feature group answers the user's keys through the one handler.
#include "app/engine_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/executor.h"
#include "core/log.h"
#include "platform/sim/sim_desktop.h"
#include "shell/sim/recording_app.h"
#include "storage/support/storage_fixture.h"
#include "storage/vault_state.h"
#include "support/sim_window_host.h"

namespace quillet::app {
namespace {

namespace vk = platform::vk;
using std::chrono::milliseconds;

class EngineHostTest : public ::testing::Test {
 protected:
  EngineHostTest()
      : vault(storage::VaultServices{store.dir_.path(), store.clock, random, vault_executor,
                                     [] { return false; }, [] {}}) {
    app->add_standard_windows();
    app->attach(host);
    app->set_clipboard(&desktop.clipboard());
    host_ = std::make_unique<EngineHost>(
        app, EngineHostParts{desktop, *store.storage, vault, executor, store.clock,
                             store.dir_.path(), no_browser()});
    // As the hook thread declares and installs it.
    host_->engine().refresh_swallow_set();
    keyboard::HookCaptures captures;
    captures.app = app;
    captures.handler = host_->handler();
    desktop.hook().set_callback([captures](const platform::HookEvent& event) {
      return keyboard::on_hook_event(captures, event);
    });
    EXPECT_TRUE(desktop.hook().install_keyboard_hook().ok());
    EXPECT_TRUE(desktop.hook().install_mouse_hook().ok());
    editor = desktop.open_editor();
  }
  ~EngineHostTest() override {
    EXPECT_TRUE(desktop.sim_hook().refused_swallows().empty());
    desktop.hook().set_callback({});
  }

  browser::AutomationEnvironment no_browser() {
    browser::AutomationEnvironment environment;
    environment.profile_dir = store.file("profile");
    environment.data_dir = store.dir_.path();
    return environment;
  }
  void change_settings(const std::function<void(storage::Settings&)>& change) {
    ASSERT_TRUE(store.storage->snippets_store()
                    .change([&](storage::SnippetData& root) { change(root.settings); })
                    .ok());
    host_->engine().refresh_swallow_set();
  }
  // The user types, 60 ms between keys.
  void type(std::string_view text) {
    for (const char c : text) {
      desktop.type(std::string_view(&c, 1));
      store.clock.advance(milliseconds(60));
    }
  }
  std::string editor_text() { return desktop.text_of(editor.edit); }
  bool emitted(const std::string& name) {
    for (const std::string& event : app->event_names()) {
      if (event == name) return true;
    }
    return false;
  }

  core::LogCapture log;
  testing_support::StorageFixture store;
  core::SerialExecutor executor;
  core::SerialExecutor vault_executor;
  platform::sim::SimDesktop desktop{store.clock};
  testing_support::SimWindowHost host{desktop};
  std::shared_ptr<shell::sim::RecordingApp> app = std::make_shared<shell::sim::RecordingApp>();
  core::SystemRandom random;
  storage::VaultState vault;
  std::unique_ptr<EngineHost> host_;
  platform::sim::EditorWindow editor;
};

TEST_F(EngineHostTest, ATypedWordReachesTheSuggestionPopup) {
  ASSERT_TRUE(store.storage->snippets_store()
                  .change([](storage::SnippetData& root) {
                    storage::Snippet snippet = testing_support::make_snippet("s1", "signature");
                    snippet.content = "Kind regards";
                    root.snippets.push_back(snippet);
                  })
                  .ok());
  type("sig");
  host_->suggestions().wait_for_suggestions();
  EXPECT_TRUE(emitted("show-Flowfill"));
  EXPECT_TRUE(app->state("popup")->visible);
  EXPECT_TRUE(host_->engine().flags().popup_visible->load());
}

TEST_F(EngineHostTest, AGeniusAbbreviationOpensTheBuilder) {
  ASSERT_TRUE(
      store.storage->genius_snippets_store()
          .change([](storage::GeniusSnippetData& root) {
            root.snippets.push_back(
                {"g1", "gx", std::nullopt, "Dear $(input:Name:text)", {}, "c", "u", 0, false});
          })
          .ok());
  type("gx ");
  executor.run_all();
  EXPECT_TRUE(host_->values().genius_builder_open.load());
  EXPECT_TRUE(emitted("genius-snippet-triggered"));
  EXPECT_EQ(desktop.foreground_window(), app->state("genius-builder")->native_handle);
}

TEST_F(EngineHostTest, APowerUserKeyActs) {
  change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.pipe_as_backspace = true;
  });
  type("ab");
  desktop.tap(vk::oem_5);
  store.clock.advance(milliseconds(60));
  executor.run_all();
  EXPECT_EQ(editor_text(), "a");
}

TEST_F(EngineHostTest, APowerSnippetRunsItsSteps) {
  change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.power_snippets_enabled = true;
  });
  ASSERT_TRUE(store.storage->power_snippets_store()
                  .change([](storage::PowerSnippetData& root) {
                    storage::PowerSnippet snippet;
                    snippet.id = "p1";
                    snippet.abbreviation = "hi";
                    snippet.elements = {{storage::power::Text{"hello world", false}}};
                    root.snippets.push_back(snippet);
                  })
                  .ok());
  type("hi ");
  executor.run_all();
  EXPECT_EQ(editor_text(), "hello world");
  EXPECT_EQ(store.storage->power_snippets_store().snapshot().value()[0].use_count, 1u);
}

TEST_F(EngineHostTest, CursorsLeftReplacedByAnEarlierRunAreRestoredAtStart) {
  ASSERT_TRUE(core::write_file_atomic(store.file("cursors-replaced"), "caps-lock cursors\n"));
  ASSERT_TRUE(desktop.cursors().replace(platform::ocr::ibeam, platform::CursorImage{}));
  host_->recover_cursors_at_start();
  EXPECT_FALSE(desktop.sim_cursors().replacement(platform::ocr::ibeam));
  EXPECT_FALSE(std::filesystem::exists(store.file("cursors-replaced")));
}

TEST_F(EngineHostTest, TheCapsLockIndicatorStartsAndIsRestoredAtExit) {
  change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.caps_lock_as_enter = true;
  });
  desktop.chord({vk::lshift}, vk::capital);
  store.clock.advance(milliseconds(60));
  executor.run_all();
  ASSERT_TRUE(desktop.sim_cursors().replacement(platform::ocr::ibeam));
  EXPECT_TRUE(std::filesystem::exists(store.file("cursors-replaced")));
  host_->restore_cursors_at_exit();
  EXPECT_FALSE(desktop.sim_cursors().replacement(platform::ocr::ibeam));
  EXPECT_FALSE(std::filesystem::exists(store.file("cursors-replaced")));
  // Caps Lock is still on: the start-up update replaces them again.
  host_->init_caps_lock_indicator();
  EXPECT_TRUE(desktop.sim_cursors().replacement(platform::ocr::ibeam));
  host_->restore_cursors_at_exit();
}

}  // namespace
}  // namespace quillet::app
