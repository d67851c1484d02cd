// The suggestion popup from the keyboard in the real program: while it shows,
// Up, Down and Escape are the popup's and never reach the application; once
// the user has moved the highlight, Enter and Tab take the highlighted row
// (and are swallowed too), which the program then expands in place of the
// word being typed. The client's text has a second line below the typed one,
// so that an arrow the client got would move its caret there. The popup's
// window is as tall as its rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "desktop_checks.h"
#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;

class X11PopupTest : public X11QuilletTest {
 protected:
  void SetUp() override {
    X11QuilletTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Both begin with "b": the popup lists them in the store's order.
    quillet_.add_snippet("brb", "be right back");
    quillet_.add_snippet("btw", "by the way");
    start();
    if (HasFatalFailure()) return;
    // (xdotool types a line feed as Linefeed, which a text view ignores.)
    xdotool({"key", "Return"});
    type("second");
    ASSERT_EQ(client_->wait_for_text("\nsecond"), "\nsecond");
    xdotool({"key", "ctrl+Home"});
    keys_before_ = client_->keys_seen().size();
  }

  // Types the word and waits until the popup shows.
  void type_until_popup(const std::string& text) {
    type(text);
    ASSERT_TRUE(popup_becomes(true)) << "the popup did not show; the program wrote:\n"
                                     << quillet_.output(0ms);
  }

  bool popup_becomes(bool visible) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      const int found = run_command({"xdotool", "search", "--onlyvisible", "--name", "^Flowfill$"},
                                    {.environment = session().environment()})
                            .status;
      if ((found == 0) == visible) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  void key(const std::string& name) { xdotool({"key", "--delay", "150", name}); }

  // Whether the key reached the client since the set-up.
  bool client_saw(const std::string& name) {
    const std::vector<std::string> keys = client_->keys_seen();
    return std::find(keys.begin() + static_cast<std::ptrdiff_t>(keys_before_), keys.end(), name) !=
           keys.end();
  }

  std::size_t keys_before_ = 0;
};

class X11PopupConfirmTest : public X11PopupTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(X11PopupConfirmTest, ArrowsMoveTheHighlightAndTheKeyTakesTheHighlightedRow) {
  const std::string confirm = GetParam();
  type_until_popup("a b");
  key("Down");
  key("Up");
  key("Down");
  key(confirm);
  EXPECT_EQ(client_->wait_for_text("a by the way\nsecond", 10s), "a by the way\nsecond");
  for (const char* name : {"Down", "Up", confirm.c_str()}) {
    EXPECT_FALSE(client_saw(name)) << name << " reached the client";
  }
}

INSTANTIATE_TEST_SUITE_P(ConfirmKeys, X11PopupConfirmTest, ::testing::Values("Return", "Tab"),
                         [](const auto& info) { return std::string(info.param); });

// Two rows take a panel of about 140 pixels: the window fits it, so that it
// hides no more of the text under it (it was 300 pixels tall).
TEST_F(X11PopupTest, ThePopupWindowFitsItsRows) {
  type_until_popup("a b");
  const auto height = [&]() -> int {
    const CommandResult found = run_command({"xdotool", "search", "--onlyvisible", "--name",
                                             "^Flowfill$", "getwindowgeometry", "--shell"},
                                            {.environment = session().environment()});
    const std::size_t at = found.output.find("HEIGHT=");
    return at == std::string::npos ? 0 : std::stoi(found.output.substr(at + 7));
  };
  EXPECT_TRUE(wait_until([&] { return height() > 60 && height() < 200; }, 10s)) << height();
}

TEST_F(X11PopupTest, EscapeHidesThePopupAndEnterWithoutAMovePassesOn) {
  type_until_popup("a b");
  key("Escape");
  EXPECT_TRUE(popup_becomes(false)) << "the popup still shows";
  EXPECT_FALSE(client_saw("Escape"));
  // Shown again and no highlight moved: Enter is the application's.
  type_until_popup("r");
  key("Return");
  EXPECT_EQ(client_->wait_for_text("a br\n\nsecond"), "a br\n\nsecond");
}

}  // namespace
}  // namespace quillet::testing_support
