// The power snippet runner's three roads as input scripts on the simulated
// desktop with the virtual clock: the preparation of each road, the steps and
// their pauses, the failure lines of launch and browser steps, the use count
// raised and saved once per run, and a secret text taken off the clipboard.
#include "power/power_snippet_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/log.h"
#include "expansion/clipboard_writers.h"
#include "platform/sim/sim_desktop.h"
#include "shell/sim/recording_app.h"
#include "storage/support/storage_fixture.h"
#include "support/input_scripts.h"
#include "bookkeeping/sync_state.h"

namespace quillet::power {
namespace {

namespace vk = platform::vk;
using platform::Input;
using platform::key_down;
using platform::key_up;
using std::chrono::milliseconds;
using storage::PowerElement;
using testing_support::backspaces;
using testing_support::kBatchedCtrlV;

PowerElement text(std::string content, bool secret = false) {
  return {storage::power::Text{std::move(content), secret}};
}
PowerElement tab() {
  return {storage::power::Tab{}};
}
PowerElement enter() {
  return {storage::power::Enter{}};
}
PowerElement launch(std::string path) {
  return {storage::power::Launch{std::move(path), ""}};
}
PowerElement browser_step() {
  storage::BrowserConfig config;
  config.start_url = "data:text/html,<p>x</p>";
  return {storage::power::Browser{config}};
}

const std::vector<Input> kTabDown = {key_down(vk::tab)};
const std::vector<Input> kTabUp = {key_up(vk::tab)};
const std::vector<Input> kEnterDown = {key_down(vk::return_key)};
const std::vector<Input> kEnterUp = {key_up(vk::return_key)};

class PowerRunnerTest : public ::testing::Test {
 protected:
  PowerRunnerTest() {
    app->add_standard_windows();
    (void)app->window("popup")->show();
    app->set_clipboard(&desktop.clipboard());
    app->clear_records();
    EXPECT_TRUE(store.storage->power_snippets_store()
                    .change([](storage::PowerSnippetData& root) {
                      storage::PowerSnippet snippet;
                      snippet.id = "p1";
                      snippet.abbreviation = "login";
                      snippet.updated_at = "2026-01-02T03:04:05+00:00";
                      root.snippets.push_back(snippet);
                    })
                    .ok());
    form = desktop.open_form();
  }

  PowerRunServices services() {
    browser::AutomationEnvironment environment;  // no browser to be found
    environment.profile_dir = store.file("profile");
    environment.data_dir = store.dir_.path();
    return {desktop, store.clock, *store.storage, app, std::move(environment)};
  }
  std::uint32_t uses() { return store.storage->snapshot_power_snippets().value().at(0).use_count; }
  std::u16string field(std::size_t index) { return form.app->field(index).text(); }
  std::optional<std::string> clipboard_text() { return desktop.sim_clipboard().unicode_text(); }
  std::chrono::nanoseconds elapsed_since(core::MonotonicTime start) {
    return store.clock.monotonic_now() - start;
  }

  testing_support::StorageFixture store;
  platform::sim::SimDesktop desktop{store.clock};
  std::shared_ptr<shell::sim::RecordingApp> app = std::make_shared<shell::sim::RecordingApp>();
  platform::sim::FormWindow form;
  core::LogCapture log;
};

// Typed "login" into the first field: erased, then the user name, Tab, the
// password and Enter, which submits the form.
TEST_F(PowerRunnerTest, AbbreviationRoadErasesThenPlaysTheSteps) {
  desktop.type("login");
  const auto start = store.clock.monotonic_now();
  run_power_elements(services(), {text("ada"), tab(), text("pw"), enter()}, "p1", 5);

  const std::vector<std::vector<Input>> script = {backspaces(5), kBatchedCtrlV, kTabDown, kTabUp,
                                                  kBatchedCtrlV, kEnterDown,    kEnterUp};
  EXPECT_EQ(desktop.sent_inputs(), script);
  // 20 + 10 before the steps; 10 + 20 per text, 20 per key.
  EXPECT_EQ(elapsed_since(start), milliseconds(30 + 30 + 20 + 30 + 20));
  ASSERT_EQ(form.app->submissions().size(), 1u);
  EXPECT_EQ(form.app->submissions()[0], (std::vector<std::u16string>{u"ada", u"pw"}));
  EXPECT_EQ(clipboard_text(), "pw");  // the last text stays
  EXPECT_EQ(uses(), 1u);
  EXPECT_TRUE(app->actions().empty());
  EXPECT_TRUE(log.err_lines().empty());
}

// The shortcut's modifiers are still held: seven key-ups, one per call, and
// the paste then reaches the field as a plain Ctrl+V.
TEST_F(PowerRunnerTest, ShortcutRoadReleasesTheModifiersAndErasesNothing) {
  desktop.key_down(vk::lcontrol);
  desktop.key_down(vk::lmenu);
  const auto start = store.clock.monotonic_now();
  run_power_snippet_shortcut(services(), {text("ada")}, "p1");

  std::vector<std::vector<Input>> script;
  for (const auto key :
       {vk::lmenu, vk::lshift, vk::rshift, vk::lcontrol, vk::rcontrol, vk::lwin, vk::rwin}) {
    script.push_back({key_up(key)});
  }
  script.push_back(kBatchedCtrlV);
  EXPECT_EQ(desktop.sent_inputs(), script);
  EXPECT_EQ(elapsed_since(start), milliseconds(20 + 30 + 30));
  EXPECT_EQ(field(0), u"ada");
  EXPECT_EQ(uses(), 1u);
}

TEST_F(PowerRunnerTest, CommandRoadHidesThePopupFirst) {
  desktop.type("lo");
  const auto start = store.clock.monotonic_now();
  run_power_snippet_command(services(), {text("ada"), tab()}, "p1", 2);

  EXPECT_EQ(app->actions(), std::vector<std::string>{"popup.hide"});
  const std::vector<std::vector<Input>> script = {backspaces(2), kBatchedCtrlV, kTabDown, kTabUp};
  EXPECT_EQ(desktop.sent_inputs(), script);
  EXPECT_EQ(elapsed_since(start), milliseconds(100 + 10 + 30 + 20));
  EXPECT_EQ(field(0), u"ada");
  EXPECT_EQ(form.app->focused_index(), 1u);
  EXPECT_EQ(uses(), 1u);
}

// No steps and nothing to erase: the pauses stay, no key is sent, and the run
// still counts; a missing popup window changes nothing.
TEST_F(PowerRunnerTest, AnEmptyRunStillWaitsAndCounts) {
  app->remove_window("popup");
  const auto start = store.clock.monotonic_now();
  run_power_snippet_command(services(), {}, "p1", 0);
  run_power_elements(services(), {}, "p1", 0);
  EXPECT_TRUE(desktop.sent_inputs().empty());
  EXPECT_EQ(elapsed_since(start), milliseconds(110 + 30));
  EXPECT_EQ(uses(), 2u);
}

// A failing launch or browser step writes its line and the next step follows
// at once.
TEST_F(PowerRunnerTest, FailedLaunchAndBrowserStepsAreWrittenAndTheRunGoesOn) {
  const auto start = store.clock.monotonic_now();
  run_power_elements(services(), {launch("  "), text("a"), browser_step(), text("b")}, "p1", 0);
  EXPECT_EQ(log.err_lines(),
            (std::vector<std::string>{
                "Failed to launch app: Application path is empty",
                "Browser automation failed: Chrome/Chromium not found. Please install Chrome or "
                "specify a custom path."}));
  EXPECT_EQ(field(0), u"ab");
  EXPECT_EQ(elapsed_since(start), milliseconds(30 + 30 + 30));
  EXPECT_EQ(uses(), 1u);
}

// Many steps, one raise and one save: the store publishes one new version,
// the file holds the count, `updatedAt` stays, and the save is recorded for
// sync. A snippet deleted while its run went on is not counted or saved.
TEST_F(PowerRunnerTest, TheUseCountIsSavedOncePerRun) {
  auto& power = store.storage->power_snippets_store();
  const auto before = (*power.read())->version();
  run_power_elements(services(), {text("a"), tab(), text("b"), enter(), text("c")}, "p1", 0);
  EXPECT_EQ((*power.read())->version(), before + 1);
  const auto reloaded = store.fresh_storage()->snapshot_power_snippets();
  ASSERT_TRUE(reloaded.ok());
  EXPECT_EQ(reloaded->at(0).use_count, 1u);
  EXPECT_EQ(reloaded->at(0).updated_at, "2026-01-02T03:04:05+00:00");
  const auto pending = sync::load_sync_state(store.dir_.path()).pending_changes;
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].file_type, sync::FileType::PowerSnippets);

  const auto file_before = store.read("power_snippets.json");
  const auto version_before = (*power.read())->version();
  run_power_snippet_shortcut(services(), {text("d")}, "deleted-meanwhile");
  EXPECT_EQ((*power.read())->version(), version_before);
  EXPECT_EQ(store.read("power_snippets.json"), file_before);
}

// A secret text is taken off the clipboard at the end of the run, after a
// pause that lets a slow application finish its paste, unless something else
// was copied since.
TEST_F(PowerRunnerTest, ASecretTextDoesNotStayOnTheClipboard) {
  struct Case {
    const char* name;
    std::vector<PowerElement> steps;
    std::optional<std::string> clipboard_after;
  };
  // The launch step's program copies a text of its own.
  desktop.sim_programs().on_launch([&](const std::string&) {
    (void)expansion::write_plain_text(desktop.clipboard(), "copied by the user");
  });
  const std::vector<Case> cases = {
      {"secret last", {text("name"), tab(), text("s3cret", true), enter()}, std::nullopt},
      {"secret, then a plain text", {text("s3cret", true), tab(), text("name")}, "name"},
      {"plain text only", {text("name")}, "name"},
      {"copied after the secret",
       {text("s3cret", true), launch("/usr/bin/editor")},
       "copied by the user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)expansion::write_plain_text(desktop.clipboard(), "before");
    run_power_elements(services(), c.steps, "p1", 0);
    EXPECT_EQ(clipboard_text(), c.clipboard_after);
  }
}

// An application that handles its keys late still pastes the secret.
TEST_F(PowerRunnerTest, ASlowApplicationStillGetsTheSecret) {
  desktop.set_input_lag(form.frame, milliseconds(150));
  run_power_elements(services(), {text("s3cret", true)}, "p1", 0);
  EXPECT_EQ(field(0), u"s3cret");
  EXPECT_EQ(clipboard_text(), std::nullopt);
}

// The typing engine's interface reaches the same roads.
TEST_F(PowerRunnerTest, TheEnginesRunnerTakesBothRoads) {
  PowerSnippetRunner runner(services());
  expansion::PowerRunner& engine_side = runner;
  desktop.type("x");
  engine_side.run_power_elements({text("a")}, "p1", 1);
  engine_side.run_power_shortcut({text("b")}, "p1");
  EXPECT_EQ(field(0), u"ab");
  EXPECT_EQ(desktop.sent_inputs().front(), backspaces(1));
  EXPECT_EQ(desktop.sent_inputs().size(), 1u + 1u + 7u + 1u);
  EXPECT_EQ(uses(), 2u);
}

}  // namespace
}  // namespace quillet::power
