/*
 * Checks the answers the shell gives when a window asks to run a command or emit an event. The
 * first test runs a table through check_grant and separates a real command that is withheld
 * (refused) from a name the shell does not have (unknown). The second puts window names alone to
 * may_emit, which answers yes or no.
 */
#include "shell/bridge/grant.h"

#include <gtest/gtest.h>

namespace quillet::shell::bridge {
namespace {

// Both pointers refer to string literals, so a row owns nothing.
struct GrantCase {
  const char* window;
  const char* command;
  GrantAnswer answer;
};

TEST(Grant, ByWindowAndCommand) {
  // The unknown rows all use main, which holds grants, so the table does not settle what an
  // ungranted window gets for a made-up name.
  const GrantCase cases[] = {
      {"main", "window.show", GrantAnswer::granted},
      {"main", "window.hide", GrantAnswer::granted},
      {"popup", "window.set_position", GrantAnswer::granted},
      {"genius-builder", "window.center", GrantAnswer::granted},
      {"context-menu", "window.hide", GrantAnswer::granted},
      {"main", "window.minimize", GrantAnswer::granted},
      {"main", "window.is_minimized", GrantAnswer::granted},
      {"main", "event.emit_to", GrantAnswer::granted},
      {"main", "dialog.open", GrantAnswer::granted},
      {"main", "dialog.save", GrantAnswer::granted},
      {"main", "shell.open", GrantAnswer::granted},
      {"main", "process.restart", GrantAnswer::granted},
      {"main", "updater.check", GrantAnswer::granted},
      {"main", "updater.download_and_install", GrantAnswer::granted},
      // Not in the grant.
      {"main", "window.unminimize", GrantAnswer::refused},
      {"main", "window.close", GrantAnswer::refused},
      {"main", "window.maximize", GrantAnswer::refused},
      {"main", "window.set_always_on_top", GrantAnswer::refused},
      {"main", "dialog.confirm", GrantAnswer::refused},
      {"main", "dialog.message", GrantAnswer::refused},
      {"main", "clipboard.read_text", GrantAnswer::refused},
      {"main", "process.exit", GrantAnswer::refused},
      {"main", "shell.execute", GrantAnswer::refused},
      {"main", "fs.read_text_file", GrantAnswer::refused},
      // The indicator has no grant at all; unknown windows neither.
      {"capslock-indicator", "window.hide", GrantAnswer::refused},
      {"capslock-indicator", "event.emit", GrantAnswer::refused},
      {"elsewhere", "window.show", GrantAnswer::refused},
      // Names the shell does not have.
      {"main", "window.fly", GrantAnswer::unknown},
      {"main", "", GrantAnswer::unknown},
      {"main", "get_all_snippets", GrantAnswer::unknown},
  };
  for (const GrantCase& c : cases) {
    // EXPECT lets the loop go on after a mismatch, so one run reports each wrong row. The streamed
    // names tell the rows apart, since they share this source line.
    EXPECT_EQ(check_grant(c.window, c.command), c.answer) << c.window << " " << c.command;
  }
}

TEST(Grant, EventsFromGrantedWindowsOnly) {
  // The same four windows have at least one granted row in the table above.
  for (const char* window : {"main", "popup", "genius-builder", "context-menu"}) {
    EXPECT_TRUE(may_emit(window)) << window;
  }
  EXPECT_FALSE(may_emit("capslock-indicator"));
  EXPECT_FALSE(may_emit(""));
}

}  // namespace
}  // namespace quillet::shell::bridge
