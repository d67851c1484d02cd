// The fatal-signal path: a crash of a run that has something to put right
// starts the restorer in a process of its own and still ends by the signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "app/signal_watch.h"
#include "support/temp_dir.h"

namespace quillet::app {
namespace {

using testing_support::TempDir;

// Waits for the restorer, which outlives the crashed process.
bool appears(const std::filesystem::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The crash under test, in a process of its own.
void crash_with(int signal, bool replaced, const std::filesystem::path& restored,
                const std::filesystem::path& reached) {
  static std::atomic<bool> flag{false};
  flag = replaced;
  watch_fatal_signals(flag, {"/bin/sh", "-c", "echo restored > '" + restored.string() + "'"});
  // Marks that the process got as far as its crash.
  std::filesystem::create_directories(reached);
  std::raise(signal);
}

TEST(FatalSignalTest, ACrashWithCursorsReplacedStartsTheRestorer) {
  // Forked as it is, so that the child writes where the test looks.
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const int signal : {SIGSEGV, SIGABRT, SIGBUS}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    const std::filesystem::path restored = dir.path() / "restored";
    EXPECT_DEATH(crash_with(signal, true, restored, dir.path() / "reached"), "");
    EXPECT_TRUE(appears(restored));
  }
}

TEST(FatalSignalTest, ACrashWithNothingReplacedStartsNoRestorer) {
  // Forked as it is, so that the child writes where the test looks.
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  const std::filesystem::path restored = dir.path() / "restored";
  EXPECT_DEATH(crash_with(SIGSEGV, false, restored, dir.path() / "reached"), "");
  // The handler ran: the process got to its crash.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "reached"));
  // A restorer would have written at once; give a started one time to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(std::filesystem::exists(restored));
}

}  // namespace
}  // namespace quillet::app
