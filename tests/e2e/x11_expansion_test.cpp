// The real program in a desktop session under each window manager, with the GTK
// test client in front and xdotool typing like a user (60 ms between keys).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <thread>

#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;

using X11ExpansionTest = X11ManagedTest<>;

TEST_P(X11ExpansionTest, AnAbbreviationExpandsBySpaceAndByTabWithTheTabSwallowed) {
  quillet_.add_snippet("btw", "by the way");
  start();
  // The Space that fires takes the abbreviation's place with the content.
  type("hello btw ");
  EXPECT_EQ(client_->wait_for_text("hello by the way"), "hello by the way");
  type(" and btw\t");
  EXPECT_EQ(client_->wait_for_text("hello by the way and by the way"),
            "hello by the way and by the way");
  type("ok");
  EXPECT_EQ(client_->wait_for_text("hello by the way and by the wayok"),
            "hello by the way and by the wayok");
}

// Also after a doubled letter typed quickly, which is no key repeat.
TEST_P(X11ExpansionTest, OnlyWholeWordsExpandAndAnUnmatchedTabPasses) {
  quillet_.add_snippet("btw", "by the way");
  start();
  type("xxbtw abtw x\t", 80);
  EXPECT_EQ(client_->wait_for_text("xxbtw abtw x\t"), "xxbtw abtw x\t");
}

// Doubled letters and digits typed at 80 ms (about 42 ms from press to
// press): each press follows its own release, so none is taken for a repeat.
TEST_P(X11ExpansionTest, AbbreviationsWithDoubledLettersExpandWhenTypedQuickly) {
  quillet_.add_snippet("addr", "12 Main Street");
  quillet_.add_snippet("too", "as well");
  quillet_.add_snippet("n11", "eleven");
  start();
  type("addr too n11 ", 80);
  EXPECT_EQ(client_->wait_for_text("12 Main Streetas welleleven"), "12 Main Streetas welleleven");
}

TEST_P(X11ExpansionTest, TheCreateSnippetShortcutIsSwallowedWhileOtherKeysPass) {
  start();
  type("ab");
  // Alt+Shift+S opens the snippet creator, which may take the focus, so no
  // key is typed after it. Alt+Shift+T is not declared: the client gets it
  // (and types nothing). A press that was not swallowed would have reached
  // the client before any window opened.
  xdotool({"key", "--delay", "60", "alt+shift+t", "alt+shift+s"});
  EXPECT_EQ(client_->wait_for_text("ab"), "ab");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(client_->text(), "ab");
  // Neither types in a text view: the keys the client got tell.
  const std::vector<std::string> keys = client_->keys_seen();
  EXPECT_NE(std::find(keys.begin(), keys.end(), "T"), keys.end());
  EXPECT_EQ(std::find(keys.begin(), keys.end(), "S"), keys.end());
}

TEST_P(X11ExpansionTest, SigtermEndsTheProgramAndReleasesItsGrabs) {
  start();
  // Generous: a loaded machine running sanitized builds side by side ends it slowly.
  const std::optional<int> status = quillet_.end(SIGTERM, 30s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  // Tab reaches the client again.
  type("a\tb");
  EXPECT_EQ(client_->wait_for_text("a\tb"), "a\tb");
}

INSTANTIATE_TEST_SUITE_P(Desktops, X11ExpansionTest, ::testing::ValuesIn(kDesktopManagers),
                         manager_case_name);

}  // namespace
}  // namespace quillet::testing_support
