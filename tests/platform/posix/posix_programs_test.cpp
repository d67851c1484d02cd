/*
 * Checks how shell_execute chooses between starting a program and handing a target to the opener,
 * and which codes it returns. Both the program and the opener are small scripts in a temporary
 * folder that record their working folder and arguments, "ran" for the program and "opened" for
 * the opener. Which file appears tells which way a launch went. The scripts run on their own after
 * a launch returns, so the tests wait for the recording through recorded().
 */
#include "platform/posix/posix_programs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/descriptor.h"
#include "support/temp_dir.h"

namespace quillet::platform::posix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The stream is a temporary and is closed at the end of its statement. That matters for scripts,
// since a file still open for writing cannot be started.
void write_file(const fs::path& path, const std::string& text, bool executable) {
  std::ofstream(path) << text;
  fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
}

// A program that writes its working folder and then each argument, one per
// line, to `out` (first to a temporary name, so that the file appears whole).
void write_recorder(const fs::path& path, const fs::path& out) {
  write_file(path,
             "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                 out.string() + ".part'\nmv '" + out.string() + ".part' '" + out.string() + "'\n",
             true);
}

// The lines the recorder wrote, once it has written them.
std::optional<std::vector<std::string>> recorded(const fs::path& out) {
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(10ms);
  // No value means that the script did not finish in about five seconds, which differs from a
  // script that wrote nothing.
  if (!fs::exists(out)) return std::nullopt;
  std::ifstream in(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Sets up the two recording scripts for each test. The folder is declared before the programs
// object because that one's initializer uses its path.
class PosixProgramsTest : public ::testing::Test {
 protected:
  PosixProgramsTest() {
    write_recorder(opener_path(), dir.path() / "opened");
    write_recorder(dir.path() / "tool", dir.path() / "ran");
  }

  fs::path opener_path() const { return dir.path() / "opener"; }
  std::uintptr_t launch(const std::string& file, const std::string& parameters = "",
                        const std::string& directory = "") {
    // As with the Windows call of this name, a result above 32 means success and a lower one is an
    // error code.
    return programs.shell_execute(file, parameters, directory, 1);
  }

  testing_support::TempDir dir;
  PosixPrograms programs{(dir.path() / "opener").string()};
};

TEST_F(PosixProgramsTest, StartsAnExecutableWithShellStyleArgumentsAndNoShell) {
  fs::create_directory(dir.path() / "work");
  // Quotes and backslashes group words, but nothing is expanded: $(touch pwned) simply falls apart
  // at its space into two arguments.
  const std::string args = "one \"two three\" 'four $HOME' five\\ six $(touch pwned) ';' ''";
  EXPECT_GT(launch((dir.path() / "tool").string(), args, (dir.path() / "work").string()), 32u);
  const auto lines = recorded(dir.path() / "ran");
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines,
            (std::vector<std::string>{(dir.path() / "work").string(), "one", "two three",
                                      "four $HOME", "five six", "$(touch", "pwned)", ";", ""}));
  // A shell would have run the touch in the working folder and created this file.
  EXPECT_FALSE(fs::exists(dir.path() / "work" / "pwned"));
}

TEST_F(PosixProgramsTest, ARelativeProgramPathIsFoundFromOurFolderNotTheWorkingFolder) {
  fs::create_directory(dir.path() / "work");
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  // The "work" folder holds no tool, so the launch can succeed only if the path is resolved before
  // the folder changes.
  const std::uintptr_t code = launch("./tool", "x", (dir.path() / "work").string());
  // Restored before the first check, so that a failure does not leave later tests in a folder that
  // is about to be removed.
  fs::current_path(previous);
  EXPECT_GT(code, 32u);
  const auto lines = recorded(dir.path() / "ran");
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (std::vector<std::string>{(dir.path() / "work").string(), "x"}));
}

TEST_F(PosixProgramsTest, ABareNameIsLookedUpInPath) {
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.path().string() + ":" + saved).c_str(), 1);
  const std::uintptr_t code = launch("tool", "--flag");
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_GT(code, 32u);
  const auto lines = recorded(dir.path() / "ran");
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->back(), "--flag");
}

TEST_F(PosixProgramsTest, DocumentsFoldersAndAddressesGoToTheOpener) {
  write_file(dir.path() / "notes.txt", "hello", false);
  fs::create_directory(dir.path() / "folder");
  // A file without execute permission, a folder and two kinds of address: none of them is a
  // program to start.
  for (const std::string& target :
       {(dir.path() / "notes.txt").string(), (dir.path() / "folder").string(),
        std::string("https://example.invalid/a?b=c d"),
        std::string("mailto:someone@example.invalid")}) {
    SCOPED_TRACE(target);
    // Without this, recorded() would find the file of the previous target and return at once.
    fs::remove(dir.path() / "opened");
    EXPECT_GT(launch(target, "ignored for documents"), 32u);
    const auto lines = recorded(dir.path() / "opened");
    ASSERT_TRUE(lines);
    // The folder and a single argument: the parameters are dropped for documents, and the address
    // with a space in it stays in one piece.
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ((*lines)[1], target);
  }
}

TEST_F(PosixProgramsTest, WhatTheStartedProgramsWriteIsNotOurs) {
  // Each writes where its standard output and error lead.
  const auto write_outputs = [](const fs::path& path, const fs::path& out) {
    // Inside a command substitution $$ is still the script's own pid, so readlink sees where the
    // script's output leads and not the pipe of the substitution.
    write_file(path,
               "#!/bin/sh\necho chatter; echo more chatter >&2\no=$(readlink /proc/$$/fd/1)\n"
               "e=$(readlink /proc/$$/fd/2)\nprintf '%s\\n%s\\n' \"$o\" \"$e\" > '" +
                   out.string() + ".part'\nmv '" + out.string() + ".part' '" + out.string() + "'\n",
               true);
  };
  // Replaces the fixture's recorders, so that both ways of starting are covered: the tool directly
  // and the address through the opener.
  write_outputs(opener_path(), dir.path() / "opened");
  write_outputs(dir.path() / "tool", dir.path() / "ran");
  EXPECT_GT(launch((dir.path() / "tool").string()), 32u);
  EXPECT_GT(launch("https://example.com/"), 32u);
  const std::vector<std::string> discarded{"/dev/null", "/dev/null"};
  EXPECT_EQ(recorded(dir.path() / "ran"), discarded);
  EXPECT_EQ(recorded(dir.path() / "opened"), discarded);
}

TEST_F(PosixProgramsTest, FailuresGiveTheShellsCodes) {
  // Executable by its permissions, but without an interpreter line the system does not accept it
  // as a program, which gives 11 below.
  write_file(dir.path() / "no-shebang", "echo hi\n", true);
  // When just the last part of the path is missing the code is 2. When a folder on the way is
  // missing, or is really a file, it is 3.
  EXPECT_EQ(launch((dir.path() / "missing").string()), 2u);
  EXPECT_EQ(launch("no-such-program-anywhere"), 2u);
  EXPECT_EQ(launch((dir.path() / "missing-folder" / "app").string()), 3u);
  EXPECT_EQ(launch((dir.path() / "tool" / "below-a-file").string()), 3u);
  EXPECT_EQ(launch((dir.path() / "no-shebang").string()), 11u);
  EXPECT_EQ(launch(""), 2u);

  // A program file still open for writing cannot be started.
  core::Descriptor writer(::open((dir.path() / "tool").c_str(), O_WRONLY | O_CLOEXEC));
  // Without an open writer the launch would succeed, and the check below would fail for the wrong
  // reason.
  ASSERT_TRUE(writer.valid());
  EXPECT_EQ(launch((dir.path() / "tool").string()), 26u);
}

TEST_F(PosixProgramsTest, NoOpenerMeansNoAssociation) {
  write_file(dir.path() / "notes.txt", "hello", false);
  // The document exists but the opener does not, and the caller gets 31 rather than the 2 of a
  // missing file.
  PosixPrograms without_opener((dir.path() / "no-opener").string());
  EXPECT_EQ(without_opener.shell_execute((dir.path() / "notes.txt").string(), "", "", 1), 31u);
}

TEST_F(PosixProgramsTest, FileExists) {
  write_file(dir.path() / "notes.txt", "hello", false);
  EXPECT_TRUE(programs.file_exists((dir.path() / "notes.txt").string()));
  // A folder counts as existing too.
  EXPECT_TRUE(programs.file_exists(dir.path().string()));
  EXPECT_FALSE(programs.file_exists((dir.path() / "nothing").string()));
}

}  // namespace
}  // namespace quillet::platform::posix
