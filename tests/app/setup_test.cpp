// Start-up set-up: its lines, the order of its steps, the migration's lines,
// the store errors with their prefixes, the tray (also without a tray host),
// the stops, and the main window's close that hides it.
#include "app/setup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "commands/platform_info.h"
#include "core/log.h"
#include "shell/sim/recording_app.h"
#include "storage/support/storage_fixture.h"

namespace quillet::app {
namespace {

using testing_support::StorageFixture;

// Starts nothing; notes what was true when the hook thread was asked for.
class HookThreadProbe final : public core::Executor {
 public:
  explicit HookThreadProbe(shell::sim::RecordingApp& app) : app_(app) {}
  // Keeps the work instead of running it, so a test decides when, or whether, the hook thread's
  // body runs. With `fail` set it throws before noting anything, so `pending` stays as it was.
  void spawn(std::function<void()> work) override {
    // The same exception type that std::thread throws when the system has no thread to give;
    // set-up has to turn it into a failure value.
    if (fail)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    // Read at the moment of the request, because once set-up has returned the tray exists and the
    // order of the two could no longer be told.
    tray_set_at_start = app_.tray().has_value();
    pending.push_back(std::move(work));
  }
  bool fail = false;
  bool tray_set_at_start = false;
  std::vector<std::function<void()>> pending;

 private:
  shell::sim::RecordingApp& app_;
};

// Runs set-up against a recording app and a storage of its own. A test first changes `parts`,
// `app` or `hook_thread`, then calls setup(). The order of the fields matters: `hook_thread` is
// built from `*app`, and `parts` from nearly all the fields above it, so `parts` has to stay last.
class SetupTest : public ::testing::Test {
 protected:
  // The two platform lambdas read `registry` and `linux_system` when they are called, not here, so
  // a test can still set them before setup().
  SetupTest()
      : app(std::make_shared<shell::sim::RecordingApp>()),
        platform([this] { return registry; }, [this] { return linux_system; }),
        hook_thread(*app),
        parts{platform,
              no_legacy_migration(),
              *files.storage,
              hook_thread,
              [this](std::shared_ptr<shell::AppHandle> handle) { hook_app = std::move(handle); },
              files.dir_.path(),
              close,
              ":5"} {
    app->add_standard_windows();
  }

  std::optional<SetupFailure> setup() { return setup_app(app, parts); }

  core::LogCapture log;
  StorageFixture files;
  std::shared_ptr<shell::sim::RecordingApp> app;
  // Empty, together with `linux_system`, gives a system that cannot be told: the platform lines
  // then say "Unknown" and "build: None".
  std::optional<std::string> registry;
  std::optional<commands::LinuxSystem> linux_system;
  commands::PlatformInfo platform;
  HookThreadProbe hook_thread;
  // Stays null until a test runs the work kept in `hook_thread.pending`; set-up alone does not
  // fill it.
  std::shared_ptr<shell::AppHandle> hook_app;
  MainWindowClose close;
  SetupParts parts;
};

TEST_F(SetupTest, StartsTheHookThreadThenTheTrayAndHidesTheMainWindowOnClose) {
  ASSERT_EQ(setup(), std::nullopt);
  EXPECT_EQ(log.out_lines(),
            (std::vector<std::string>{"[Platform] Windows version detected: Unknown",
                                      "[Startup] Running on Unknown, build: None",
                                      "[Startup] Ready on the X display \":5\": tray icon shown"}));
  EXPECT_TRUE(log.err_lines().empty());

  // The hook thread was started before the tray existed, with the handle.
  ASSERT_EQ(hook_thread.pending.size(), 1u);
  EXPECT_FALSE(hook_thread.tray_set_at_start);
  // Runs the thread's body by hand on the test's thread; only now does the callback in `parts`
  // receive the app handle.
  hook_thread.pending.front()();
  EXPECT_EQ(hook_app, app);

  const std::optional<shell::sim::TrayRecord> tray = app->tray();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->tooltip, "Varnel Quillet");
  EXPECT_EQ(tray->menu, (std::vector<shell::TrayMenuItem>{{"show", "Show Window", true},
                                                          {"quit", "Quit", true}}));
  EXPECT_EQ(tray->image.width, 32u);  // no icons folder here: the built-in image

  // Closing the main window hides it; the tray brings it back.
  ASSERT_TRUE(app->window("main")->show().ok());
  // False means the close was refused: the window's state still exists afterwards and only its
  // visibility has changed.
  EXPECT_FALSE(app->request_close("main"));
  EXPECT_TRUE(app->state("main"));
  EXPECT_FALSE(app->state("main")->visible);
  EXPECT_FALSE(close.hide_minimizes("main"));
  // Drops the show and the hide recorded so far, so that the list below holds only what the tray
  // click did.
  app->clear_records();
  app->tray_icon_event(
      {shell::TrayIconEventKind::click, shell::TrayButton::left, shell::TrayButtonState::released});
  EXPECT_EQ(app->actions(),
            (std::vector<std::string>{"main.unminimize", "main.show", "main.set_focus"}));
  app->click_tray_menu("quit");
  EXPECT_EQ(app->exit_code(), 0);
}

// Each case gives what the two system queries answer and the platform lines expected from them.
// Build 22631 in the registry text, for example, becomes "Windows11" and "Some(22631)", while a
// Linux answer wins even when a registry text is there too.
TEST(SetupPlatformTest, ThePlatformLinesNameTheSystem) {
  struct Case {
    std::optional<std::string> registry;
    std::optional<commands::LinuxSystem> linux_system;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CurrentBuildNumber REG_SZ 22631",
       std::nullopt,
       {"[Platform] Detected Windows build from registry: 22631",
        "[Platform] Windows version detected: Windows11",
        "[Startup] Running on Windows11, build: Some(22631)"}},
      // On Linux the registry is not asked.
      {"CurrentBuildNumber REG_SZ 22631",
       commands::LinuxSystem{"Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64"},
       {"[Platform] Detected Linux kernel: 6.1.0-18-amd64",
        "[Platform] Linux distribution detected: Debian GNU/Linux 12 (bookworm)",
        "[Startup] Running on Debian GNU/Linux 12 (bookworm), kernel: 6.1.0-18-amd64"}},
      // A name that would break the line is escaped.
      {std::nullopt,
       commands::LinuxSystem{"Odd\nOS", "6.1"},
       {"[Platform] Detected Linux kernel: 6.1", "[Platform] Linux distribution detected: Odd\\nOS",
        "[Startup] Running on Odd\\nOS, kernel: 6.1"}},
  };
  for (const Case& c : cases) {
    core::LogCapture log;
    StorageFixture files;
    auto app = std::make_shared<shell::sim::RecordingApp>();
    app->add_standard_windows();
    commands::PlatformInfo platform([&] { return c.registry; }, [&] { return c.linux_system; });
    core::SerialExecutor hook_thread;
    MainWindowClose close;
    // The hook callback may stay empty, since the executor only queues the work and this test
    // never runs it.
    SetupParts parts{platform, no_legacy_migration(), *files.storage, hook_thread,
                     {},       files.dir_.path(),     close,          ":0"};
    ASSERT_EQ(setup_app(app, parts), std::nullopt);
    std::vector<std::string> lines = log.out_lines();
    ASSERT_FALSE(lines.empty());
    lines.pop_back();  // the ready line
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(SetupTest, MigrationRunsBeforeTheStoresLoad) {
  // Counted to show that one set-up migrates exactly once.
  int runs = 0;
  parts.migration.needed = [] { return true; };
  parts.migration.migrate = [&]() -> core::Result<MigrationResult> {
    ++runs;
    auto snippet = testing_support::make_snippet("11111111-1111-4111-8111-111111111111", "sig");
    storage::SnippetData data = storage::default_snippet_data();
    data.snippets.push_back(snippet);
    // Written straight to the file, past the storage object that the fixture already made. The
    // snippet can show up in the snapshot below only if the store reads its file after the
    // migration.
    files.write("snippets.json", storage::snippet_data_to_json(data).value());
    // The three names give "Migrated 3 profiles", and the numbers 1 to 5 come back in the same
    // order in the totals line.
    return MigrationResult{{"Work", "Home", "Gone"}, 1, 2, 3, 4, 5, true};
  };
  ASSERT_EQ(setup(), std::nullopt);
  EXPECT_EQ(runs, 1);
  const std::vector<std::string> lines = log.out_lines();
  // Leaves out the two platform lines at the front and the ready line at the end; the four
  // migration lines remain.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end() - 1),
            (std::vector<std::string>{
                "[Startup] Migration needed - converting from profiles to single-user data",
                "[Startup] Migration successful!", "[Startup] Migrated 3 profiles",
                "[Startup] Total items: 1 snippets, 2 genius, 3 power, 4 passwords, 5 templates"}));
  EXPECT_EQ(files.storage->snapshot_snippets().value().size(), 1u);
}

// A migration error is no set-up failure: setup() still returns nothing, and the tray is made as
// usual.
TEST_F(SetupTest, AFailedMigrationIsLoggedAndStartUpGoesOn) {
  parts.migration.needed = [] { return true; };
  parts.migration.migrate = []() -> core::Result<MigrationResult> {
    return core::Error("Failed to write genius_snippets.json: Permission denied (os error 13)");
  };
  ASSERT_EQ(setup(), std::nullopt);
  EXPECT_EQ(log.err_lines(),
            (std::vector<std::string>{"[Startup] Migration failed: Failed to write "
                                      "genius_snippets.json: Permission denied (os error 13)"}));
  EXPECT_TRUE(app->tray());
}

TEST_F(SetupTest, NothingToMigrateSaysNothing) {
  bool migrated = false;
  // Only `migrate` is replaced; `needed` stays as no_legacy_migration() made it, so a call here
  // would mean that set-up did not heed its answer.
  parts.migration.migrate = [&]() -> core::Result<MigrationResult> {
    migrated = true;
    return MigrationResult{};
  };
  ASSERT_EQ(setup(), std::nullopt);
  EXPECT_FALSE(migrated);
  // Two platform lines and the ready line, with nothing about a migration between them.
  EXPECT_EQ(log.out_lines().size(), 3u);
}

// Poisons one store per case and checks that set-up ends with that store's prefix before the
// lock's own message. Templates share the prefix of the snippets store, so the text alone does not
// tell those two apart.
TEST(SetupStoreTest, ABrokenStoreEndsSetUpWithItsPrefix) {
  struct Case {
    std::function<void(storage::Storage&)> lock;
    std::string prefix;
  };
  // Poisons a lock by letting an exception pass while its guard is held. The guard is moved into
  // `held` inside the try block so that unwinding destroys it; a guard dropped in the normal way
  // would leave the lock usable.
  const auto fail_inside = [](auto guard) {
    try {
      auto held = std::move(guard).value();
      throw std::runtime_error("failed while holding the lock");
    } catch (const std::runtime_error&) {
    }
  };
  const Case cases[] = {
      {[&](storage::Storage& s) { fail_inside(s.write_lock_snippets()); },
       "Failed to init storage: "},
      {[&](storage::Storage& s) { fail_inside(s.write_lock_genius_snippets()); },
       "Failed to init genius storage: "},
      {[&](storage::Storage& s) { fail_inside(s.write_lock_power_snippets()); },
       "Failed to init power storage: "},
      {[&](storage::Storage& s) { fail_inside(s.write_lock_unprotected_passwords()); },
       "Failed to init unprotected passwords storage: "},
      {[&](storage::Storage& s) { fail_inside(s.write_lock_templates()); },
       "Failed to init storage: "},
  };
  for (const Case& c : cases) {
    core::LogCapture log;
    StorageFixture files;
    auto app = std::make_shared<shell::sim::RecordingApp>();
    app->add_standard_windows();
    commands::PlatformInfo platform([] { return std::nullopt; });
    core::SerialExecutor hook_thread;
    MainWindowClose close;
    SetupParts parts{platform, no_legacy_migration(), *files.storage, hook_thread,
                     {},       files.dir_.path(),     close};
    // Has to come before setup_app, which then meets the lock already poisoned.
    c.lock(*files.storage);
    const std::optional<SetupFailure> failure = setup_app(app, parts);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, SetupFailure::Kind::error);
    EXPECT_EQ(failure->text, c.prefix + "poisoned lock: another task failed inside");
    // Nothing queued and no tray: the stores are checked before either of them is started.
    EXPECT_EQ(hook_thread.pending(), 0u);
    EXPECT_FALSE(app->tray());
    EXPECT_EQ(log.out_lines().size(), 2u);  // the platform's, no ready line
  }
}

TEST_F(SetupTest, WithoutATrayHostTheProgramRunsOnAndSaysSo) {
  app->set_tray_host(false);
  ASSERT_EQ(setup(), std::nullopt);
  EXPECT_EQ(log.err_lines(),
            (std::vector<std::string>{
                "[Startup] No system tray found: Quillet keeps running without its tray icon"}));
  EXPECT_EQ(log.out_lines().back(),
            "[Startup] Ready on the X display \":5\": no tray icon (no StatusNotifier host or "
            "system tray runs)");
  // The icon is still made and recorded without a host; only the log lines and the way the main
  // window closes differ.
  EXPECT_TRUE(app->tray());

  // Closing the main window minimises it: hidden, nothing could bring it back.
  ASSERT_TRUE(app->window("main")->show().ok());
  app->clear_records();
  EXPECT_FALSE(app->request_close("main"));
  EXPECT_EQ(app->actions(), std::vector<std::string>{"main.minimize"});
  // A minimised window still counts as visible here, unlike the hidden one in the test with a tray
  // host.
  EXPECT_TRUE(app->state("main")->visible);
  EXPECT_TRUE(close.hide_minimizes("main"));
  // The rule holds for the main window alone; other labels are not minimised in place of hiding,
  // even without a tray host.
  EXPECT_FALSE(close.hide_minimizes("popup"));
}

TEST_F(SetupTest, WithoutADisplayTheReadyLineSaysWhereThePagesAre) {
  app->set_tray_host(false);
  // An empty display name selects the browser wording of the ready line, which also leaves out the
  // remark about the missing tray icon.
  parts.display.clear();
  ASSERT_EQ(setup(), std::nullopt);
  EXPECT_EQ(log.out_lines().back(),
            "[Startup] Ready without a display: the pages are served for a browser (the "
            "QUILLET_UI line gives the address)");
}

// A failed tray is of kind `error`, as a broken store is, whereas a missing hook thread or main
// window is of kind `stop`. A missing tray host, in contrast, is no failure at all.
TEST_F(SetupTest, ATrayThatCannotBeMadeIsASetUpError) {
  app->fail_tray(true);
  const std::optional<SetupFailure> failure = setup();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, SetupFailure::Kind::error);
  EXPECT_EQ(failure->text, "tray icon could not be created");
}

TEST_F(SetupTest, NoHookThreadOrNoMainWindowStopsTheProgram) {
  hook_thread.fail = true;
  std::optional<SetupFailure> failure = setup();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, SetupFailure::Kind::stop);
  // Finding the prefix at position 0 is a starts-with check; the rest is the system's own error
  // text, which can differ between systems.
  EXPECT_EQ(failure->text.rfind("Failed to start the keyboard hook thread: ", 0), 0u);
  // The thread is asked for before the tray is made, so this failure leaves no tray behind.
  EXPECT_FALSE(app->tray());

  // The thread can start again, so the second failure can only come from the missing window.
  hook_thread.fail = false;
  app->remove_window("main");
  failure = setup();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, SetupFailure::Kind::stop);
  EXPECT_EQ(failure->text, "Main window not found");
}

}  // namespace
}  // namespace quillet::app
