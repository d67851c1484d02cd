/*
 * Checks the log functions by reading back what a LogCapture collected while it was alive. A line
 * is the tag's text followed by the message, and the out, err and debug streams are kept in
 * separate lists. The capture has to exist before the first line is logged, so each test that
 * reads lines back creates it first.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quillet::core {
namespace {

TEST(Log, CaptureKeepsLinesPerStreamWithTags) {
  LogCapture capture;
  log_out(LogTag::startup, "Quillet starting");
  log_err(LogTag::data, "Moved something aside");
  log_err(LogTag::keyboard_hook, "hook failed");
  log_out(LogTag::none, "untagged");
  // LogTag::none adds neither brackets nor a space.
  EXPECT_EQ(capture.out_lines(),
            (std::vector<std::string>{"[Startup] Quillet starting", "untagged"}));
  EXPECT_EQ(capture.err_lines(), (std::vector<std::string>{"[Data] Moved something aside",
                                                           "[KeyboardHook] hook failed"}));
}

TEST(Log, DebugLinesAreCapturedApart) {
  LogCapture capture;
  log_debug(LogTag::caret, "Found via AT-SPI: (10, 20)");
  log_out(LogTag::startup, "Ready");
  EXPECT_EQ(capture.debug_lines(),
            (std::vector<std::string>{"[Caret] Found via AT-SPI: (10, 20)"}));
  EXPECT_EQ(capture.out_lines(), (std::vector<std::string>{"[Startup] Ready"}));
  EXPECT_TRUE(capture.err_lines().empty());
}

TEST(Log, OnlyDebugInQuilletLogAsksForDebugLines) {
  // Case is ignored but the whole value has to match, so a trailing space or an extra letter turns
  // it down. The null pointer stands for an unset variable.
  const std::pair<const char*, bool> cases[] = {
      {nullptr, false},  {"", false},     {"debug", true}, {"DEBUG", true},   {"Debug", true},
      {"debug ", false}, {"info", false}, {"1", false},    {"debugx", false}, {"verbose", false},
  };
  for (const auto& [value, asks] : cases) {
    // Streaming a null char pointer is undefined, hence the replacement text.
    EXPECT_EQ(asks_for_debug(value), asks) << (value ? value : "(unset)");
  }
}

TEST(Log, EveryComponentHasItsTag) {
  const std::vector<std::pair<LogTag, const char*>> tags = {
      {LogTag::startup, "[Startup] "},
      {LogTag::keyboard_hook, "[KeyboardHook] "},
      {LogTag::power_user, "[PowerUser] "},
      {LogTag::partial_match, "[PartialMatch] "},
      {LogTag::context_menu, "[ContextMenu] "},
      {LogTag::caret, "[Caret] "},
      {LogTag::jab, "[JAB] "},
      {LogTag::buffer, "[Buffer] "},
      {LogTag::sync, "[Sync] "},
      {LogTag::auth, "[Auth] "},
      {LogTag::data, "[Data] "},
      {LogTag::migration, "[Migration] "},
      {LogTag::single_instance, "[SingleInstance] "},
      {LogTag::power_snippet, "[PowerSnippet] "},
      {LogTag::platform, "[Platform] "},
      {LogTag::update, "[Update] "},
      {LogTag::none, ""},
  };
  for (const auto& [tag, text] : tags) EXPECT_EQ(log_tag_text(tag), text);
}

TEST(Log, LinesFromManyThreadsStayWhole) {
  LogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) log_err(LogTag::sync, "worker " + std::to_string(t));
    });
  }
  // Joining first makes sure all 8 × 200 = 1600 lines are in before they are counted.
  for (auto& thread : threads) thread.join();
  const auto lines = capture.err_lines();
  ASSERT_EQ(lines.size(), 1600u);
  // rfind with position 0 can match only at the very start, which makes it a prefix test.
  for (const auto& line : lines) EXPECT_EQ(line.rfind("[Sync] worker ", 0), 0u) << line;
}

TEST(Log, NestedCaptureRestoresTheOuterOne) {
  LogCapture outer;
  {
    // The inner scope ends this capture before the next line is logged; the outer one must not
    // have received "inner".
    LogCapture inner;
    log_out(LogTag::auth, "inner");
    EXPECT_EQ(inner.out_lines().size(), 1u);
  }
  log_out(LogTag::auth, "outer");
  EXPECT_EQ(outer.out_lines(), (std::vector<std::string>{"[Auth] outer"}));
}

}  // namespace
}  // namespace quillet::core
