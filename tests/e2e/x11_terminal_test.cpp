// An abbreviation typed on the command line of a shell in a terminal: the
// shell's line editor (readline) gets the expanded text, whichever way the
// terminal takes a paste (xfce4-terminal: Ctrl+Shift+V; xterm: none, the text
// is typed). Ctrl+V would be the line editor's "insert the next key
// literally" there.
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

struct Terminal {
  const char* name;
  const char* program;
  const char* window_class;
  // The command line that runs `script` in the terminal.
  std::vector<std::string> (*command)(const std::string& script);
};

void PrintTo(const Terminal& terminal, std::ostream* out) {
  *out << terminal.name;
}

const Terminal kTerminals[] = {
    {"xterm", "xterm", "XTerm",
     [](const std::string& script) {
       return std::vector<std::string>{"xterm",       "-e", "bash", "--norc",
                                       "--noprofile", "-c", script};
     }},
    {"xfce4_terminal", "xfce4-terminal", "Xfce4-terminal",
     [](const std::string& script) {
       return std::vector<std::string>{"xfce4-terminal", "--disable-server", "-x", "bash",
                                       "--norc",         "--noprofile",      "-c", script};
     }},
};

class X11TerminalTest : public X11QuilletTest, public ::testing::WithParamInterface<Terminal> {
 protected:
  std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // Waits until the file exists; false when it does not come.
  bool wait_for_file(const std::filesystem::path& path, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  TempDir folder_;
};

TEST_P(X11TerminalTest, AnAbbreviationExpandsOnTheShellsCommandLine) {
  const Terminal& terminal = GetParam();
  if (!program_exists(terminal.program)) {
    GTEST_SKIP() << terminal.program << " is not installed (scripts/setup installs it)";
  }
  quillet_.add_snippet("btw", "by the way");
  std::string error;
  ASSERT_TRUE(quillet_.start(display(), error)) << error;
  const std::filesystem::path ready = folder_.path() / "ready";
  const std::filesystem::path line = folder_.path() / "line";
  // The line the shell's line editor reads, written once Enter ends it.
  const std::string script =
      "touch '" + ready.string() + "'; read -e line; printf %s \"$line\" > '" + line.string() +
      ".part' && mv '" + line.string() + ".part' '" + line.string() + "'; sleep 60";
  const auto shell = ChildProcess::start(terminal.command(script),
                                         {.environment = session().environment(), .quiet = true});
  ASSERT_TRUE(shell);
  ASSERT_TRUE(wait_for_file(ready, 30s)) << terminal.name << " did not run the shell";
  const CommandResult found = run_command(
      {"xdotool", "search", "--sync", "--onlyvisible", "--class", terminal.window_class},
      {.environment = session().environment()}, 20s);
  ASSERT_EQ(found.status, 0);
  ASSERT_TRUE(session().activate(std::stoul(found.output)));
  type("hello btw done\n");
  ASSERT_TRUE(wait_for_file(line, 10s)) << "the shell got no line";
  EXPECT_EQ(read(line), "hello by the waydone");
}

INSTANTIATE_TEST_SUITE_P(Terminals, X11TerminalTest, ::testing::ValuesIn(kTerminals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillet::testing_support
