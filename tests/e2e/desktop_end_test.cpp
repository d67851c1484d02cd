// How the release build ends in a desktop session. SIGINT, SIGTERM and SIGHUP
// each end it ten times in a row with "Ending on signal", exit status 0, the
// system cursors it had replaced (Caps Lock on, the caps-lock indicator)
// restored, what it held on the CLIPBOARD handed to the clipboard manager, no
// tray image folder left and the keyboard free (Tab reaches the client). The
// folder a killed run leaves is swept at the next start, and the data folder
// holds only Quillet's files after the main window was used. `--version`
// prints and leaves the running instance alone.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop_checks.h"
#include "platform/x11/support/text_client.h"
#include "quillet_run.h"
#include "quillet_user.h"
#include "shown_cursor.h"
#include "support/desktop_session.h"

namespace quillet::testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRuns = 10;

class DesktopEndTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    const std::optional<std::string> release = release_program(error);
    ASSERT_TRUE(release) << error;
    program_ = *release;
    quillet_.use_program(program_);
    client_ = TextClient::start(display(), error);
    ASSERT_TRUE(client_) << error;
    manager_ =
        ChildProcess::start({QUILLET_TEST_CLIPBOARD_MANAGER},
                            {.environment = session().environment(), .capture_output = true});
    ASSERT_TRUE(manager_ && manager_->read_line(30s) == "ready");
  }

  bool start(std::string& error) {
    if (!quillet_.start(display(), error)) return false;
    // The main window took the focus when it showed.
    return session().activate(client_->window());
  }

  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(run_command(args, {.environment = session().environment()}).status, 0);
  }

  std::string clipboard() {
    return run_command({"xclip", "-o", "-selection", "clipboard"},
                       {.environment = session().environment()}, 30s)
        .output;
  }

  std::string program_;
  std::unique_ptr<TextClient> client_;
  std::unique_ptr<ChildProcess> manager_;
  QuilletRun quillet_;
};

class EndSignalTest : public DesktopEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndSignalTest, EndsTheProgramCleanlyEveryTime) {
  const int signal = GetParam();
  // Abbreviations of digits, which Caps Lock leaves as they are.
  for (int run = 1; run <= kRuns; ++run) {
    quillet_.add_snippet(std::to_string(900 + run), "ended " + std::to_string(run));
  }
  // Caps Lock is Enter then; with Caps Lock on (it is turned on before the
  // first start), the indicator replaces the system cursors.
  quillet_.change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.caps_lock_as_enter = true;
  });
  xdotool({"key", "Caps_Lock"});
  const fs::path cursor_mark = quillet_.data_folder() / "cursors-replaced";

  for (int run = 1; run <= kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::string error;
    ASSERT_TRUE(start(error)) << error;
    ASSERT_TRUE(wait_until([&] { return fs::exists(cursor_mark); }, 30s));
    xdotool({"mousemove", "--window", std::to_string(client_->window()), "100", "100"});
    ASSERT_TRUE(wait_until([&] { return shown_cursor_is_red(display()); }, 30s));
    // An expansion leaves its text on the CLIPBOARD, owned by the program.
    const std::string expanded = client_->text() + "ended " + std::to_string(run);
    xdotool({"type", "--delay", "60", std::to_string(900 + run) + " "});
    ASSERT_EQ(client_->wait_for_text(expanded, 30s), expanded);

    // Generous: a loaded machine is slow to end it.
    const std::optional<int> status = quillet_.end(signal, 60s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    const std::string output = quillet_.output(1s);
    EXPECT_NE(output.find("Ending on signal " + std::to_string(signal)), std::string::npos)
        << output;
    EXPECT_FALSE(fs::exists(cursor_mark));
    EXPECT_TRUE(wait_until([&] { return !shown_cursor_is_red(display()); }, 30s));
    EXPECT_EQ(clipboard(), "ended " + std::to_string(run));
    EXPECT_EQ(tray_image_folders(quillet_.runtime_folder()), std::vector<std::string>{});
    // No grab is left: Tab, which the program takes while it runs, reaches
    // the client.
    const std::string typed = expanded + "1\t2";
    xdotool({"type", "--delay", "60", "1\t2"});
    EXPECT_EQ(client_->wait_for_text(typed, 30s), typed);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EndSignals, EndSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

TEST_F(DesktopEndTest, VersionPrintsAndLeavesTheRunningInstanceAlone) {
  quillet_.add_snippet("stays", "stays on");
  std::string error;
  ASSERT_TRUE(start(error)) << error;
  const CommandResult version =
      run_command({program_, "--version"}, {.environment = quillet_.environment(display())}, 20s);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "Varnel Quillet " QUILLET_VERSION "\n");
  // A launch handed over would have been taken before it ended.
  EXPECT_EQ(::kill(quillet_.pid(), 0), 0);
  // And it still works.
  const std::string expanded = client_->text() + "stays on";
  xdotool({"type", "--delay", "60", "stays "});
  EXPECT_EQ(client_->wait_for_text(expanded, 30s), expanded);
  const std::optional<int> status = quillet_.end(SIGTERM, 60s);
  EXPECT_EQ(status, 0);
  const std::string output = quillet_.output(1s);
  EXPECT_EQ(output.find("New instance detected"), std::string::npos) << output;
}

TEST_F(DesktopEndTest, NothingIsLeftBehind) {
  std::string error;
  ASSERT_TRUE(start(error)) << error;
  // The main window in use: a snippet added in its editor.
  const QuilletUser user(session());
  ASSERT_TRUE(user.add_snippet_in_main_window("zqleft", "left behind?",
                                              quillet_.data_folder() / "snippets.json"));
  // A run that is killed leaves its tray image folder behind...
  const fs::path runtime = quillet_.runtime_folder();
  ASSERT_EQ(tray_image_folders(runtime).size(), 1u);
  ASSERT_TRUE(quillet_.end(SIGKILL, 60s));
  EXPECT_EQ(tray_image_folders(runtime).size(), 1u);
  // ...which the next start sweeps away; a clean end removes its own.
  ASSERT_TRUE(start(error)) << error;
  ASSERT_EQ(tray_image_folders(runtime).size(), 1u);
  EXPECT_TRUE(tray_image_folders(runtime).front().starts_with(
      "quillet-tray-" + std::to_string(quillet_.pid()) + "-"));
  EXPECT_EQ(quillet_.end(SIGTERM, 60s), 0);
  EXPECT_EQ(tray_image_folders(runtime), std::vector<std::string>{});

  // What the main window's web views keep is WebKit's, in a folder of its
  // own; the data folder holds Quillet's files (its stores and their
  // bookkeeping, all JSON) and nothing else.
  EXPECT_FALSE(fs::is_empty(quillet_.root() / "quillet-webkit"));
  for (const fs::directory_entry& entry : fs::directory_iterator(quillet_.data_folder())) {
    EXPECT_TRUE(entry.is_regular_file() && entry.path().extension() == ".json") << entry.path();
  }
}

}  // namespace
}  // namespace quillet::testing_support
