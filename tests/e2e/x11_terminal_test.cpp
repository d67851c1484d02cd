// Abbreviations typed in terminals under each window manager: on the command
// line of a shell (its line editor, readline), in vim and into cat, whichever
// way the terminal takes a paste (xfce4-terminal: Ctrl+Shift+V; xterm: none,
// the text is typed, character by character). Ctrl+V would be the line
// editor's "insert the next key literally" there. Two abbreviations on one
// line: the keys typed after the first one come after its text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"
#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What runs in the terminal: the shell line that starts it, once the file
// `ready` exists, and writes what it was given to `result`; and how the
// typed text ends there.
struct Program {
  const char* name;
  std::string (*line)(const std::string& ready, const std::string& result);
  // xdotool's arguments after the typed text, one call each.
  std::vector<std::vector<std::string>> finish;
};

struct Terminal {
  const char* name;
  const char* program;
  const char* window_class;
  // The command line that runs a shell line in the terminal.
  std::vector<std::string> (*command)(const std::string& line);
};

struct Target {
  Terminal terminal;
  Program program;
};

void PrintTo(const Target& target, std::ostream* out) {
  *out << target.terminal.name << "_" << target.program.name;
}

const Terminal kXterm{"xterm", "xterm", "XTerm", [](const std::string& line) {
                        return std::vector<std::string>{"xterm",       "-e", "bash", "--norc",
                                                        "--noprofile", "-c", line};
                      }};
const Terminal kXfceTerminal{
    "xfce4_terminal", "xfce4-terminal", "Xfce4-terminal", [](const std::string& line) {
      return std::vector<std::string>{"xfce4-terminal", "--disable-server", "-x", "bash",
                                      "--norc",         "--noprofile",      "-c", line};
    }};

// The line the shell's line editor reads, written once Enter ends it.
const Program kShell{"bash",
                     [](const std::string& ready, const std::string& result) {
                       return "touch '" + ready + "'; read -e line; printf '%s\\n' \"$line\" > '" +
                              result + ".part' && mv '" + result + ".part' '" + result +
                              "'; sleep 60";
                     },
                     {{"key", "Return"}}};
// Insert mode from the start; Escape and :wq write the file.
const Program kVim{"vim",
                   [](const std::string& ready, const std::string& result) {
                     return "vim -u NONE -N -n -i NONE -c \"call writefile([], '" + ready +
                            "')\" +startinsert '" + result + ".part'; mv '" + result + ".part' '" +
                            result + "'; sleep 60";
                   },
                   {{"key", "Escape"}, {"type", "--delay", "80", ":wq"}, {"key", "Return"}}};
// The terminal's own line discipline, ended by Ctrl+D.
const Program kCat{"cat",
                   [](const std::string& ready, const std::string& result) {
                     return "touch '" + ready + "'; cat > '" + result + ".part'; mv '" + result +
                            ".part' '" + result + "'; sleep 60";
                   },
                   {{"key", "Return", "ctrl+d"}}};

const Target kTargets[] = {
    {kXterm, kShell},
    {kXterm, kVim},
    {kXterm, kCat},
    {kXfceTerminal, kShell},
};

class X11TerminalTest : public X11ManagedTest<std::tuple<WindowManager, Target>> {
 protected:
  std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // Waits until the file exists; false when it does not come.
  bool wait_for_file(const fs::path& path, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(path)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  TempDir folder_;
};

TEST_P(X11TerminalTest, AbbreviationsExpandInTheProgramThatRunsInTheTerminal) {
  const Target& target = std::get<1>(GetParam());
  if (!program_exists(target.terminal.program) || !program_exists(target.program.name)) {
    GTEST_SKIP() << target.terminal.program << " or " << target.program.name
                 << " is not installed (scripts/setup installs them)";
  }
  quillet_.add_snippet("btw", "by the way");
  quillet_.add_snippet("sig", "Ann Smith");
  std::string error;
  ASSERT_TRUE(quillet_.start(display(), error)) << error;
  const fs::path ready = folder_.path() / "ready";
  const fs::path result = folder_.path() / "result";
  const auto shell =
      ChildProcess::start(target.terminal.command(target.program.line(ready, result)),
                          {.environment = session().environment(), .quiet = true});
  ASSERT_TRUE(shell);
  ASSERT_TRUE(wait_for_file(ready, 30s))
      << target.terminal.name << " did not run " << target.program.name;
  const CommandResult found = run_command(
      {"xdotool", "search", "--sync", "--onlyvisible", "--class", target.terminal.window_class},
      {.environment = session().environment()}, 20s);
  ASSERT_EQ(found.status, 0);
  ASSERT_TRUE(session().activate(std::stoul(found.output)));
  type("hello btw done sig ok", 80);
  for (std::vector<std::string> keys : target.program.finish) {
    if (keys.front() == "key") keys.insert(keys.begin() + 1, {"--delay", "80"});
    xdotool(keys);
  }
  ASSERT_TRUE(wait_for_file(result, 10s)) << target.program.name << " wrote nothing";
  EXPECT_EQ(read(result), "hello by the waydone Ann Smithok\n");
}

INSTANTIATE_TEST_SUITE_P(Terminals, X11TerminalTest,
                         ::testing::Combine(::testing::ValuesIn(kDesktopManagers),
                                            ::testing::ValuesIn(kTargets)),
                         [](const auto& info) {
                           const Target& target = std::get<1>(info.param);
                           return std::string(manager_name(std::get<0>(info.param))) + "_" +
                                  target.terminal.name + "_" + target.program.name;
                         });

}  // namespace
}  // namespace quillet::testing_support
