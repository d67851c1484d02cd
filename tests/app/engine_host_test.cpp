// The typing engine as the program builds it, on the simulated desktop: each
// feature group answers the user's keys through the one handler.
#include "app/engine_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/executor.h"
#include "core/log.h"
#include "expansion/secret_clipboard.h"
#include "keyboard/hook/abbreviation_index.h"
#include "platform/sim/sim_desktop.h"
#include "shell/sim/recording_app.h"
#include "storage/support/storage_fixture.h"
#include "storage/vault_state.h"
#include "support/sim_window_host.h"

namespace quillet::app {
namespace {

namespace vk = platform::vk;
using std::chrono::milliseconds;

// Runs the engine over real stores in the fixture's folder, a simulated desktop and a clock that
// moves when told. A test presses keys, which reach the handler through the hook callback, then
// runs the queued work on executor and reads the result from the editor, the app's windows or the
// stores. Members are built in declaration order and destroyed in reverse, so each part stands
// below the ones it is built from.
class EngineHostTest : public ::testing::Test {
 protected:
  // The vault takes store, random and vault_executor, so those three have to be declared above it;
  // the order of this initialiser list has no say in that.
  EngineHostTest()
      : vault(storage::VaultServices{store.dir_.path(), store.clock, random, vault_executor,
                                     [] { return false; }, [] {}}) {
    // The app has its windows, its window host and its clipboard before the engine is built on it.
    app->add_standard_windows();
    app->attach(host);
    app->set_clipboard(&desktop.clipboard());
    host_ = std::make_unique<EngineHost>(
        app, EngineHostParts{desktop, *store.storage, vault, vault_clipboard, executor, store.clock,
                             store.dir_.path(), no_browser()});
    // As the hook thread declares and installs it.
    host_->engine().refresh_swallow_set();
    // The callback below keeps its own copies of the app pointer and the handler, so captures may
    // go out of scope at the end of the constructor.
    keyboard::HookCaptures captures;
    captures.app = app;
    captures.handler = host_->handler();
    desktop.hook().set_callback([captures](const platform::HookEvent& event) {
      return keyboard::on_hook_event(captures, event);
    });
    // EXPECT and not ASSERT, because a fatal assertion returns from its function in a way a
    // constructor does not allow.
    EXPECT_TRUE(desktop.hook().install_keyboard_hook().ok());
    EXPECT_TRUE(desktop.hook().install_mouse_hook().ok());
    editor = desktop.open_editor();
  }
  ~EngineHostTest() override {
    // Checked after each test, so a refused swallow fails the test that caused it even when the
    // editor's text came out right.
    EXPECT_TRUE(desktop.sim_hook().refused_swallows().empty());
    // host_ is declared after desktop and so is destroyed before it. Without this line the desktop
    // would still hold a callback into the engine once its host is gone.
    desktop.hook().set_callback({});
  }

  // Keeps both browser folders inside the fixture's own folder, so that a test does not depend on
  // a browser profile of the machine it runs on.
  browser::AutomationEnvironment no_browser() {
    browser::AutomationEnvironment environment;
    environment.profile_dir = store.file("profile");
    environment.data_dir = store.dir_.path();
    return environment;
  }
  // The constructor made the swallow set under the settings of that moment, so it is made again
  // after the change. A failed assertion here leaves this helper only; the calling test carries
  // on.
  void change_settings(const std::function<void(storage::Settings&)>& change) {
    ASSERT_TRUE(store.storage->snippets_store()
                    .change([&](storage::SnippetData& root) { change(root.settings); })
                    .ok());
    host_->engine().refresh_swallow_set();
  }
  // The user types, 60 ms between keys.
  void type(std::string_view text) {
    // One call for each character, with the clock moved on after it, so typing "sig" takes 180 ms
    // of simulated time and no real waiting. The last key is followed by a pause as well.
    for (const char c : text) {
      desktop.type(std::string_view(&c, 1));
      store.clock.advance(milliseconds(60));
    }
  }
  std::string editor_text() { return desktop.text_of(editor.edit); }
  // Tells whether the event was emitted at least once since the app was made; neither the count
  // nor the order is looked at.
  bool emitted(const std::string& name) {
    for (const std::string& event : app->event_names()) {
      if (event == name) return true;
    }
    return false;
  }

  // Declared first, so it is there before the other members are built and still there while they
  // are destroyed.
  core::LogCapture log;
  testing_support::StorageFixture store;
  // Work queued here waits until a test calls run_all, which puts it on the test's thread at a
  // known moment. The vault has a queue of its own, which run_all on this one leaves alone.
  core::SerialExecutor executor;
  core::SerialExecutor vault_executor;
  // Shares the store's clock, so one advance moves the time for the keys and the stores alike.
  platform::sim::SimDesktop desktop{store.clock};
  testing_support::SimWindowHost host{desktop};
  std::shared_ptr<shell::sim::RecordingApp> app = std::make_shared<shell::sim::RecordingApp>();
  core::SystemRandom random;
  storage::VaultState vault;
  expansion::VaultPasswordOnClipboard vault_clipboard;
  // A pointer, because the engine can be built only after the constructor body has set up the app.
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
  // Suggestions do not come through executor, so the test waits for them here instead of calling
  // run_all.
  host_->suggestions().wait_for_suggestions();
  EXPECT_TRUE(emitted("show-Flowfill"));
  EXPECT_TRUE(app->state("popup")->visible);
  // The engine keeps its own flag for the popup beside the window's state, and the two have to
  // agree.
  EXPECT_TRUE(host_->engine().flags().popup_visible->load());
}

TEST_F(EngineHostTest, AGeniusAbbreviationOpensTheBuilder) {
  ASSERT_TRUE(
      store.storage->genius_snippets_store()
          .change([](storage::GeniusSnippetData& root) {
            // The fields go by position: the id is "g1" and the abbreviation "gx". The template
            // asks for an input, so it cannot simply be typed out and the builder has to open.
            root.snippets.push_back(
                {"g1", "gx", std::nullopt, "Dear $(input:Name:text)", {}, "c", "u", 0, false});
          })
          .ok());
  type("gx ");
  executor.run_all();
  EXPECT_TRUE(host_->values().genius_builder_open.load());
  EXPECT_TRUE(emitted("genius-snippet-triggered"));
  // The builder must also have come to the front, or the user's next keys would still go to the
  // editor.
  EXPECT_EQ(desktop.foreground_window(), app->state("genius-builder")->native_handle);
}

TEST_F(EngineHostTest, APowerUserKeyActs) {
  change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.pipe_as_backspace = true;
  });
  type("ab");
  // The key is tapped directly, so the clock is moved by hand below as type() would do. "ab"
  // becoming exactly "a" shows both that one character was deleted and that the key left none of
  // its own.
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
  // The typed "hi " is gone with its space: the text replaces the abbreviation and the key that
  // completed it.
  EXPECT_EQ(editor_text(), "hello world");
  EXPECT_EQ(store.storage->power_snippets_store().snapshot().value()[0].use_count, 1u);
}

// The hook thread only reads what it matches against: every snapshot the
// stores publish carries its indexes, made (or carried over from the one it
// replaced) on the thread that publishes. The keys run on a thread of their
// own, as the hook's do; the index builds of each thread are counted.
TEST_F(EngineHostTest, TheHookThreadBuildsNoIndex) {
  // The set-up loads every store before the hook runs.
  ASSERT_TRUE(store.storage->init_genius_storage().ok());
  ASSERT_TRUE(store.storage->init_unprotected_passwords_storage().ok());
  change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.power_snippets_enabled = true;
  });
  // Read after the settings change, so that the builds of that change do not count towards the
  // check below.
  const std::uint64_t before = storage::index_builds_on_this_thread();
  ASSERT_TRUE(store.storage->snippets_store()
                  .change([](storage::SnippetData& root) {
                    // The abbreviations run from "sn0" to "sn299", so the partial match on "sn"
                    // further down has many candidates to search.
                    for (int i = 0; i < 300; ++i) {
                      root.snippets.push_back(testing_support::make_snippet(
                          "s" + std::to_string(i), "sn" + std::to_string(i)));
                    }
                    storage::Snippet btw = testing_support::make_snippet("btw", "btw");
                    btw.content = "by the way";
                    root.snippets.push_back(btw);
                  })
                  .ok());
  ASSERT_TRUE(store.storage->power_snippets_store()
                  .change([](storage::PowerSnippetData& root) {
                    storage::PowerSnippet snippet;
                    snippet.id = "p1";
                    snippet.abbreviation = "pq";
                    snippet.shortcut = "ctrl+alt+p";
                    snippet.elements = {{storage::power::Text{"from the shortcut", false}}};
                    root.snippets.push_back(snippet);
                  })
                  .ok());
  ASSERT_TRUE(store.storage->templates_store()
                  .change([](storage::TemplateData& root) {
                    storage::Template entry;
                    entry.id = "t1";
                    entry.abbreviation = "tpl";
                    entry.clipboard_data.plain_text = "a template";
                    root.templates.push_back(entry);
                  })
                  .ok());
  // Also shows that the counter works at all; a counter stuck at zero would let the checks for 0
  // below pass for nothing.
  EXPECT_GT(storage::index_builds_on_this_thread(), before);  // made here, as they were published
  // Holding this snapshot keeps index valid after newer ones are published. Were it freed, a new
  // index could land at the same address and the comparison below would prove nothing.
  const auto published = *store.storage->read_lock_snippets();
  const auto* index = published->prepared<keyboard::AbbreviationIndex>();
  ASSERT_NE(index, nullptr);

  // Runs the keys on a new thread and returns how many indexes that thread built. The count is per
  // thread, so it has to be read inside the thread, and the join makes builds ready to read here.
  const auto on_hook_thread = [&](const std::function<void()>& keys) {
    std::uint64_t builds = 0;
    std::thread hook([&] {
      const std::uint64_t start = storage::index_builds_on_this_thread();
      keys();
      builds = storage::index_builds_on_this_thread() - start;
    });
    hook.join();
    return builds;
  };
  EXPECT_EQ(on_hook_thread([&] { type("btw "); }), 0u);
  executor.run_all();  // the expansion, and its use count: a new snapshot
  EXPECT_EQ(editor_text(), "by the way");
  const auto raised = *store.storage->read_lock_snippets();
  // The higher version proves that a new snapshot was published, and the equal pointer that its
  // index was not built again, since a use count changes no abbreviation.
  EXPECT_GT(raised->version(), published->version());
  EXPECT_EQ(raised->prepared<keyboard::AbbreviationIndex>(), index);  // carried over

  // The first Space after the change, the Tab partial match (a search over
  // every store), a power snippet's shortcut, letters for the popup.
  EXPECT_EQ(on_hook_thread([&] {
              type(" sn");
              desktop.tap(vk::tab);
              store.clock.advance(milliseconds(60));
              type("by");
              // Left Ctrl and left Alt held with P, which is the "ctrl+alt+p" of the power snippet
              // p1.
              desktop.chord({vk::lcontrol, vk::lmenu}, vk::letter('P'));
            }),
            0u);
  executor.run_all();
  // Only looks for the shortcut's text, since the Tab and the letters before it leave text of
  // their own in the editor.
  EXPECT_NE(editor_text().find("from the shortcut"), std::string::npos);
}

TEST_F(EngineHostTest, CursorsLeftReplacedByAnEarlierRunAreRestoredAtStart) {
  // Sets up both halves of what an interrupted run leaves: the marker file and a cursor that is
  // still replaced.
  ASSERT_TRUE(core::write_file_atomic(store.file("cursors-replaced"), "caps-lock cursors\n"));
  ASSERT_TRUE(desktop.cursors().replace(platform::ocr::ibeam, platform::CursorImage{}));
  host_->recover_cursors_at_start();
  EXPECT_FALSE(desktop.sim_cursors().replacement(platform::ocr::ibeam));
  // The marker goes with the restoring, or the next start would find it and restore again.
  EXPECT_FALSE(std::filesystem::exists(store.file("cursors-replaced")));
}

TEST_F(EngineHostTest, TheCapsLockIndicatorStartsAndIsRestoredAtExit) {
  change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.caps_lock_as_enter = true;
  });
  // With caps_lock_as_enter on, Caps Lock is pressed together with Shift to switch the lock
  // itself.
  desktop.chord({vk::lshift}, vk::capital);
  store.clock.advance(milliseconds(60));
  executor.run_all();
  ASSERT_TRUE(desktop.sim_cursors().replacement(platform::ocr::ibeam));
  // The marker stands for as long as the cursors are replaced, so a run that ends early leaves it
  // for recover_cursors_at_start.
  EXPECT_TRUE(std::filesystem::exists(store.file("cursors-replaced")));
  host_->restore_cursors_at_exit();
  EXPECT_FALSE(desktop.sim_cursors().replacement(platform::ocr::ibeam));
  EXPECT_FALSE(std::filesystem::exists(store.file("cursors-replaced")));
  // Caps Lock is still on: the start-up update replaces them again.
  host_->init_caps_lock_indicator();
  // No run_all comes before this check: the start-up update has taken effect by the time the call
  // returns.
  EXPECT_TRUE(desktop.sim_cursors().replacement(platform::ocr::ibeam));
  host_->restore_cursors_at_exit();
}

}  // namespace
}  // namespace quillet::app
