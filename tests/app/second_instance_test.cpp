// A second launch in the running instance: the fresh copy is started from the
// own executable with this instance's own arguments after the saves and the
// registration are let go, then exit 0 is requested; when the copy cannot
// start, the instance stays registered, shows its main window and lets the
// saves go on. While the main window holds unsaved edits, nothing restarts:
// the window comes forward and its page is asked.
#include "app/second_instance.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/log.h"
#include "platform/sim/sim_processes.h"
#include "shell/sim/recording_app.h"
#include "storage/support/storage_fixture.h"
#include "support/temp_dir.h"

namespace quillet::app {
namespace {

using platform::sim::ProcessStart;
using testing_support::TempDir;

class SecondInstanceTest : public ::testing::Test {
 protected:
  SecondInstanceTest()
      : paths(instance_paths(folder.path(), "_0")),
        registration(paths, {}),
        parts{processes, registration,
              [this] {
                ++holds;
                return SaveHold::take(*files.storage, files.pending);
              },
              own_args, [this] { return unsaved; }} {
    app.add_standard_windows();
    EXPECT_EQ(registration.claim().value(), InstanceRegistration::Claim::ours);
  }

  InstanceRegistration::Claim claim_from_elsewhere() {
    InstanceRegistration other(paths, {});
    return other.claim().value();
  }

  core::LogCapture log;
  testing_support::StorageFixture files;
  TempDir folder;
  InstancePaths paths;
  InstanceRegistration registration;
  platform::sim::SimProcesses processes;
  shell::sim::RecordingApp app;
  int holds = 0;
  bool unsaved = false;
  const std::vector<std::string> own_args{"--loopback-ui"};
  RestartParts parts;
};

TEST_F(SecondInstanceTest, StartsAFreshCopyAndExits) {
  const SecondLaunch launch{{"--minimized", "file.json"}, "/somewhere"};
  std::optional<SaveHold> hold = on_second_instance(app, launch, parts);
  EXPECT_TRUE(hold);
  EXPECT_EQ(holds, 1);
  EXPECT_EQ(log.out_lines(),
            (std::vector<std::string>{
                "[SingleInstance] New instance detected, restarting with fresh instance...",
                "[SingleInstance] Spawned new instance successfully"}));
  // The copy runs in this instance's mode; the launch's arguments do not
  // reach it.
  EXPECT_EQ(processes.starts(),
            (std::vector<ProcessStart>{
                {ProcessStart::Kind::detached, "/opt/quillet/quillet", {"--loopback-ui"}}}));
  EXPECT_EQ(app.exit_code(), 0);
  EXPECT_FALSE(registration.held());
  EXPECT_EQ(claim_from_elsewhere(), InstanceRegistration::Claim::ours);
  EXPECT_TRUE(app.actions().empty());

  // A launch that arrives while the restart is under way starts nothing more
  // (and does not wait for the saves that this restart holds).
  EXPECT_FALSE(on_second_instance(app, launch, parts));
  EXPECT_EQ(holds, 1);
  EXPECT_EQ(processes.starts().size(), 1u);
  EXPECT_EQ(log.out_lines().size(), 2u);
}

TEST_F(SecondInstanceTest, UnsavedEditsInTheMainWindowAreAskedAboutFirst) {
  unsaved = true;
  EXPECT_FALSE(on_second_instance(app, SecondLaunch{}, parts));
  EXPECT_EQ(log.out_lines(),
            (std::vector<std::string>{"[SingleInstance] New instance detected: the main window "
                                      "holds unsaved changes, asking there before restarting"}));
  EXPECT_EQ(app.actions(),
            (std::vector<std::string>{"main.unminimize", "main.show", "main.set_focus"}));
  EXPECT_EQ(app.events(), (std::vector<shell::sim::EmittedEvent>{{"second-launch", "{}", "main"}}));
  // Nothing restarts: no copy, no exit, the saves go on, the registration stays.
  EXPECT_TRUE(processes.starts().empty());
  EXPECT_EQ(app.exit_code(), std::nullopt);
  EXPECT_EQ(holds, 0);
  EXPECT_TRUE(registration.held());

  // Once the page has no unsaved edits any more, a launch restarts.
  unsaved = false;
  EXPECT_TRUE(on_second_instance(app, SecondLaunch{}, parts));
  EXPECT_EQ(processes.starts().size(), 1u);
  EXPECT_EQ(app.exit_code(), 0);
}

TEST_F(SecondInstanceTest, AFailedStartKeepsThisInstance) {
  struct Case {
    std::function<void(platform::sim::SimProcesses&)> break_start;
  };
  const Case cases[] = {
      {[](platform::sim::SimProcesses& p) { p.fail_start("/opt/quillet/quillet"); }},
      {[](platform::sim::SimProcesses& p) { p.set_executable(std::nullopt); }},
  };
  for (const Case& c : cases) {
    core::LogCapture lines;
    c.break_start(processes);
    app.clear_records();
    EXPECT_FALSE(on_second_instance(app, SecondLaunch{}, parts));
    EXPECT_EQ(lines.err_lines(),
              (std::vector<std::string>{"[SingleInstance] Failed to spawn new instance: No such "
                                        "file or directory (os error 2)"}));
    EXPECT_EQ(app.exit_code(), std::nullopt);
    EXPECT_EQ(app.actions(),
              (std::vector<std::string>{"main.unminimize", "main.show", "main.set_focus"}));
    EXPECT_TRUE(registration.held());
    EXPECT_EQ(claim_from_elsewhere(), InstanceRegistration::Claim::held_elsewhere);
    // The saves go on.
    EXPECT_TRUE(files.storage->replace_settings(storage::Settings{}).ok());
    processes.set_executable("/opt/quillet/quillet");
  }
}

}  // namespace
}  // namespace quillet::app
