// The release program's log in a desktop session, as a newcomer reads it: the
// platform lines name this Linux (its distribution and kernel), one line says
// the program is ready on its display and whether the tray icon shows, and no
// line speaks of Windows, DLLs or UI Automation. Typing adds no line, unless
// QUILLET_LOG=debug asks for the detail of every key. What the programs that
// Quillet starts write (xdg-open, a launched program) stays out of its log.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> lines_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int lines_starting(const std::vector<std::string>& lines, const std::string& start) {
  int count = 0;
  for (const std::string& line : lines) count += line.starts_with(start) ? 1 : 0;
  return count;
}

// This machine's kernel release and distribution, read here as a user would.
std::string kernel_release() {
  std::ifstream in("/proc/sys/kernel/osrelease");
  std::string release;
  std::getline(in, release);
  return release;
}

std::string distribution() {
  std::ifstream in("/etc/os-release");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("PRETTY_NAME=")) continue;
    std::string name = line.substr(12);
    if (name.size() >= 2 && name.front() == '"') name = name.substr(1, name.size() - 2);
    return name;
  }
  return "Linux";
}

void write_script(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms(0755));
}

class StartLogTest : public X11QuilletTest {
 protected:
  void SetUp() override {
    X11QuilletTest::SetUp();
    if (IsSkipped()) return;
    quillet_.keep_errors();
    quillet_.add_snippet("hello", "Hello, world");
  }

  // Types where the suggestion popup searches on every key, then ends the
  // program; both of its streams, split in lines.
  std::vector<std::string> log_after_typing() {
    start();
    if (HasFatalFailure()) return {};
    type("hel hel hel ");
    EXPECT_EQ(client_->wait_for_text("hel hel hel ", 30s), "hel hel hel ");
    EXPECT_EQ(quillet_.end(SIGTERM, 60s), 0);
    std::vector<std::string> lines = lines_of(quillet_.output(5s));
    for (std::string& line : lines_of(quillet_.errors())) lines.push_back(std::move(line));
    return lines;
  }
};

TEST_F(StartLogTest, NamesThisSystemSaysWhenReadyAndLogsNoKeys) {
  const std::vector<std::string> lines = log_after_typing();
  if (HasFatalFailure()) return;
  std::string all;
  for (const std::string& line : lines) all += line + "\n";

  const std::string kernel = kernel_release();
  const std::string system = distribution();
  EXPECT_EQ(lines_starting(lines, "[Platform] Detected Linux kernel: " + kernel), 1) << all;
  EXPECT_EQ(lines_starting(lines, "[Platform] Linux distribution detected: " + system), 1) << all;
  EXPECT_EQ(lines_starting(lines, "[Startup] Running on " + system + ", kernel: " + kernel), 1)
      << all;
  // Neither a StatusNotifier host nor a system tray runs in this session.
  EXPECT_EQ(
      lines_starting(lines, "[Startup] Ready on the X display \"" + display() +
                                "\": no tray icon (no StatusNotifier host or system tray runs)"),
      1)
      << all;
  for (const char* word : {"Windows", "DLL", "UI Automation", "Unknown"}) {
    EXPECT_EQ(all.find(word), std::string::npos) << word << " in\n" << all;
  }
  // Nine keys searched the popup's list, and none of them wrote a line.
  for (const char* start : {"[Caret] ", "[KeyboardHook] Found ", "[KeyboardHook] Showing popup",
                            "[KeyboardHook] Using mouse position", "[JAB] Detected"}) {
    EXPECT_EQ(lines_starting(lines, start), 0) << start << " in\n" << all;
  }
}

TEST_F(StartLogTest, DebugLinesComeOnlyWhenAskedFor) {
  quillet_.set_environment("QUILLET_LOG", "debug");
  const std::vector<std::string> lines = log_after_typing();
  if (HasFatalFailure()) return;
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  EXPECT_GE(lines_starting(lines, "[KeyboardHook] Found 1 matches"), 1) << all;
  EXPECT_GE(lines_starting(lines, "[Caret] "), 1) << all;
  // The detail never carries what was typed.
  for (const std::string& line : lines) {
    if (line.starts_with("[KeyboardHook] ") || line.starts_with("[Caret] ")) {
      EXPECT_EQ(line.find("hel "), std::string::npos) << line;
    }
  }
}

TEST_F(StartLogTest, WhatStartedProgramsWriteStaysOutOfTheLog) {
  quillet_.change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.power_snippets_enabled = true;
  });
  const fs::path root = quillet_.root();
  const fs::path bin = root / "bin";
  const char* path = std::getenv("PATH");
  quillet_.set_environment("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  // The desktop's opener and a launched program: both talk, then note that they ran.
  write_script(bin / "xdg-open", "echo opener chatter; echo opener complaint >&2\necho \"$1\" > '" +
                                     (root / "opened").string() + "'\n");
  write_script(root / "tools" / "talker",
               "echo program chatter; echo program complaint >&2\necho ran > '" +
                   (root / "ran").string() + "'\n");
  quillet_.add_power_snippet(
      "pnoise",
      {storage::PowerElement{storage::power::Launch{(root / "tools" / "talker").string(), ""}},
       storage::PowerElement{storage::power::Launch{"https://example.invalid/page", ""}}});
  start();
  if (HasFatalFailure()) return;
  type("pnoise ");
  // Each launch waits a while for a window to take the focus: generous limits.
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (std::chrono::steady_clock::now() < deadline &&
         !(fs::exists(root / "ran") && fs::exists(root / "opened"))) {
    quillet_.drain();
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(fs::exists(root / "ran")) << "the program was not launched";
  ASSERT_TRUE(fs::exists(root / "opened")) << "the address was not opened";
  EXPECT_EQ(quillet_.end(SIGTERM, 60s), 0);
  const std::string all = quillet_.output(5s) + quillet_.errors();
  for (const char* talk : {"chatter", "complaint"}) {
    EXPECT_EQ(all.find(talk), std::string::npos) << talk << " in\n" << all;
  }
}

}  // namespace
}  // namespace quillet::testing_support
