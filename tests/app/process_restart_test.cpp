// The pages' process restart: a request ends the main loop with 0, and once the
// run has shut down the registration is let go and the same executable starts
// again with the launch's arguments; nothing starts without a request or after
// a second launch's hand-over, and a failed start ends the run with 1.
#include "app/process_restart.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/log.h"
#include "platform/sim/sim_processes.h"
#include "shell/sim/recording_app.h"
#include "support/temp_dir.h"

namespace quillet::app {
namespace {

using platform::sim::ProcessStart;

TEST(RestartRequestTest, EndsTheMainLoopWithZeroAndMarksTheRun) {
  RestartRequest unattached;
  unattached.request();
  EXPECT_TRUE(unattached.requested());

  auto app = std::make_shared<shell::sim::RecordingApp>();
  RestartRequest request;
  request.attach(app);
  EXPECT_FALSE(request.requested());
  request.request();
  EXPECT_TRUE(request.requested());
  EXPECT_EQ(app->exit_code(), 0);
}

TEST(FinishRunTest, RelaunchesOnlyARequestedRestart) {
  const std::vector<std::string> args{"--loopback-ui", "a b"};
  struct Case {
    const char* name;
    EndOfRun end;
    bool registered;
    std::function<void(platform::sim::SimProcesses&)> script;
    int code;
    std::vector<ProcessStart> starts;
    bool released;
    std::vector<std::string> out;
    std::vector<std::string> err;
  };
  const ProcessStart relaunch{ProcessStart::Kind::detached, "/opt/quillet/quillet", args};
  const std::vector<std::string> restarted{"[Startup] Restarted as a fresh instance"};
  const std::vector<std::string> not_found{
      "[Startup] Failed to restart: No such file or directory (os error 2)"};
  const std::vector<Case> cases{
      {"no request", {7, false, false}, true, {}, 7, {}, false, {}, {}},
      {"a request", {0, true, false}, true, {}, 0, {relaunch}, true, restarted, {}},
      {"without a single instance",
       {0, true, false},
       false,
       {},
       0,
       {relaunch},
       false,
       restarted,
       {}},
      {"after a second launch's hand-over", {0, true, true}, true, {}, 0, {}, false, {}, {}},
      {"an executable that does not start",
       {0, true, false},
       true,
       [](platform::sim::SimProcesses& p) { p.fail_start("/opt/quillet/quillet"); },
       1,
       {relaunch},
       true,
       {},
       not_found},
      {"an unknown executable",
       {0, true, false},
       true,
       [](platform::sim::SimProcesses& p) { p.set_executable(std::nullopt); },
       1,
       {},
       true,
       {},
       not_found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::LogCapture log;
    testing_support::TempDir folder;
    const InstancePaths paths = instance_paths(folder.path(), "_0");
    InstanceRegistration registration(paths, {});
    ASSERT_EQ(registration.claim().value(), InstanceRegistration::Claim::ours);
    platform::sim::SimProcesses processes;
    if (c.script) c.script(processes);
    RelaunchParts parts{processes, c.registered ? &registration : nullptr, args};

    EXPECT_EQ(finish_run(c.end, parts), c.code);
    EXPECT_EQ(processes.starts(), c.starts);
    // Let go before the fresh run starts, so that it may claim the instance.
    InstanceRegistration fresh(paths, {});
    EXPECT_EQ(fresh.claim().value(), c.released ? InstanceRegistration::Claim::ours
                                                : InstanceRegistration::Claim::held_elsewhere);
    EXPECT_EQ(log.out_lines(), c.out);
    EXPECT_EQ(log.err_lines(), c.err);
  }
}

}  // namespace
}  // namespace quillet::app
