// The release program's command line as a newcomer meets it. Without a
// display (and without --loopback-ui) it says so and ends with 1; a display
// that cannot be opened is named, without an error code of another system;
// an unknown option or argument is refused with 2 and starts nothing; and in
// a desktop session -h prints the usage and --bogus is refused, both leaving
// the running Quillet alone.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/desktop_session.h"
#include "support/temp_dir.h"
#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both output streams of a run of the program.
CommandResult run_program(const std::vector<std::string>& args, const Environment& environment) {
  std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv, {.environment = environment}, 60s);
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    const std::optional<std::string> program = release_program(error);
    ASSERT_TRUE(program) << error;
    program_ = *program;
    fs::create_directories(runtime());
    fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
  }

  fs::path runtime() const { return root_.path() / "run"; }
  Environment environment(const std::string& display, const std::string& wayland = "") const {
    const std::string root = root_.path().string();
    return {{"DISPLAY", display},
            {"WAYLAND_DISPLAY", wayland},
            {"HOME", root},
            {"XDG_DATA_HOME", root + "/data"},
            {"XDG_RUNTIME_DIR", runtime().string()}};
  }

  TempDir root_;
  std::string program_;
};

TEST_F(CommandLineTest, WithoutADisplayItSaysSoAndEnds) {
  struct Case {
    std::string wayland;
    std::string line;
  };
  const Case cases[] = {
      {"",
       "[Startup] No display: DISPLAY is not set. Run Quillet in an X11 session, or with "
       "--loopback-ui to serve its pages for a browser"},
      {"wayland-0",
       "[Startup] Wayland is not supported: run Quillet in an X11 session (DISPLAY is not set)"},
  };
  for (const Case& c : cases) {
    const CommandResult run = run_program({program_}, environment("", c.wayland));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output, c.line + "\n");
    EXPECT_TRUE(fs::is_empty(runtime())) << "an instance was registered";
  }
}

TEST_F(CommandLineTest, ADisplayThatCannotBeOpenedIsNamed) {
  // A display number that no X server on this machine serves.
  int number = 1000;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
         fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
    ++number;
  }
  const std::string display = ":" + std::to_string(number);
  const CommandResult run = run_program({program_}, environment(display));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(run.output, "[Startup] Cannot open the X display \"" + display +
                            "\": no X server answers there, or it does not let this user in\n");
}

TEST_F(CommandLineTest, AnUnknownArgumentIsRefusedAndStartsNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const Case cases[] = {
      {{"--bogus"},
       "quillet: unknown option \"--bogus\"\nRun \"quillet --help\" for the options it takes.\n"},
      {{"--loopback-ui", "notes.csv"},
       "quillet: unexpected argument \"notes.csv\"\nRun \"quillet --help\" for the options it "
       "takes.\n"},
      {{"-H"},
       "quillet: unknown option \"-H\"\nRun \"quillet --help\" for the options it takes.\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{program_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandResult run = run_program(args, environment(""));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_EQ(run.output, c.output);
  }
  EXPECT_TRUE(fs::is_empty(runtime())) << "an instance was registered";
  EXPECT_FALSE(fs::exists(root_.path() / "data" / "quillet")) << "the data folder was made";
}

// (A short name: the instance socket lives in a folder named after the test.)
class DesktopOptionsTest : public X11QuilletTest {};

TEST_F(DesktopOptionsTest, HelpAndRefusalLeaveItAlone) {
  std::string error;
  const std::optional<std::string> program = release_program(error);
  ASSERT_TRUE(program) << error;
  quillet_.add_snippet("stays", "stays on");
  quillet_.keep_errors();
  start();
  if (HasFatalFailure()) return;

  const Environment environment = quillet_.environment(display());
  const CommandResult help = run_program({*program, "-h"}, environment);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: quillet [--loopback-ui]\n", 0), 0u) << help.output;
  const CommandResult refused = run_program({*program, "--bogus"}, environment);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.output.rfind("quillet: unknown option \"--bogus\"\n", 0), 0u) << refused.output;

  // The running one still works, and was never asked to restart.
  activate_client();
  const std::string expanded = client_->text() + "stays on";
  type("stays ");
  EXPECT_EQ(client_->wait_for_text(expanded, 30s), expanded);
  EXPECT_EQ(quillet_.end(SIGTERM, 60s), 0);
  const std::string output = quillet_.output(1s);
  EXPECT_EQ(output.find("New instance detected"), std::string::npos) << output;
  const std::string errors = quillet_.errors();
  EXPECT_EQ(errors.find("without a single instance"), std::string::npos) << errors;
}

}  // namespace
}  // namespace quillet::testing_support
