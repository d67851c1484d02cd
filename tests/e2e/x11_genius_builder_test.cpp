// The genius builder in the real program under each window manager (mutter
// and xfwm4's compositor composite it): a genius snippet typed in the GTK
// client opens the builder over it, painted and with the keyboard; the name
// typed, Tab and a choice's key fill the form, and the finished text lands in
// the client. The Enter that submits a form stays the builder's; keys typed
// while the form completes come after the text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "desktop_checks.h"
#include "platform/x11/support/window_watch.h"
#include "quillet_user.h"
#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;

// The builder's panel is near black; the client behind it is white.
bool dark(std::uint32_t colour) {
  return ((colour >> 16) & 0xFF) < 80 && ((colour >> 8) & 0xFF) < 80 && (colour & 0xFF) < 80;
}

struct BuilderCase {
  WindowManager manager;
  bool compositor;
};

void PrintTo(const BuilderCase& c, std::ostream* out) {
  *out << manager_name(c.manager) << (c.compositor ? " with its compositor" : "");
}

const BuilderCase kCases[] = {{WindowManager::xfwm4, false},
                              {WindowManager::xfwm4, true},
                              {WindowManager::openbox, false},
                              {WindowManager::mutter, true},
                              {WindowManager::i3, false}};

class X11GeniusBuilderTest : public X11QuilletTest,
                             public ::testing::WithParamInterface<BuilderCase> {
 protected:
  DesktopOptions desktop_options() const override {
    return {.manager = GetParam().manager, .compositor = GetParam().compositor};
  }

  void add_genius(const std::string& abbreviation, const std::string& text) {
    ASSERT_TRUE(quillet_.storage()
                    .genius_snippets_store()
                    .change([&](storage::GeniusSnippetData& root) {
                      storage::GeniusSnippet snippet;
                      snippet.id = "genius-" + abbreviation;
                      snippet.abbreviation = abbreviation;
                      snippet.template_text = text;
                      snippet.created_at = snippet.updated_at = "2026-01-01T00:00:00+00:00";
                      root.snippets.push_back(snippet);
                    })
                    .ok());
  }

  // Types the abbreviation and waits until the builder has the keyboard and
  // shows its panel on the screen.
  void open_builder(const std::string& typed) {
    type(typed);
    wait_for_builder();
  }

  void wait_for_builder() {
    const QuilletUser user(session());
    ASSERT_TRUE(user.wait_for_window("Genius Builder", true, 20s)) << "no genius builder";
    const unsigned long builder = user.shown_window("Genius Builder");
    ASSERT_TRUE(user.wait_for_activation(builder, 10s)) << "the builder has no keyboard";
    std::string error;
    const auto watch = WindowWatch::open(display(), error);
    ASSERT_TRUE(watch) << error;
    std::optional<std::uint32_t> shown;
    EXPECT_TRUE(wait_until(
        [&] {
          shown = watch->shown_colour(builder, 250, 20);
          return shown && dark(*shown);
        },
        10s))
        << "the builder's panel is not on the screen (it shows " << std::hex << shown.value_or(0)
        << ")";
  }

  bool builder_shown() { return QuilletUser(session()).shown_window("Genius Builder") != 0; }

  // Opens the greeting's form by its abbreviation and fills it: the name, Tab,
  // and the key of the last field's choice, which completes it.
  void fill_the_greeting() {
    add_genius("gmail", "Dear $(input:Name:text), (h:Hello/b:Bye)!");
    start();
    open_builder("hi gmail ");
    if (HasFatalFailure()) return;
    type("Ann");
    xdotool({"key", "--delay", "80", "Tab", "h"});
  }
};

TEST_P(X11GeniusBuilderTest, TheBuilderShowsOverTheClientAndItsFormFillsTheText) {
  fill_the_greeting();
  if (HasFatalFailure()) return;
  EXPECT_EQ(client_->wait_for_text("hi Dear Ann, Hello!", 10s), "hi Dear Ann, Hello!");
  EXPECT_TRUE(wait_until([&] { return !builder_shown(); }, 10s));
}

TEST_P(X11GeniusBuilderTest, TheEnterThatSubmitsTheFormNeverReachesTheClient) {
  add_genius("ghi", "Hi $(input:Name:text)!");
  start();
  open_builder("x ghi ");
  if (HasFatalFailure()) return;
  type("Bo");
  xdotool({"key", "--delay", "80", "Return"});
  EXPECT_EQ(client_->wait_for_text("x Hi Bo!", 10s), "x Hi Bo!");
  EXPECT_TRUE(wait_until([&] { return !builder_shown(); }, 10s));
  type("z");
  EXPECT_EQ(client_->wait_for_text("x Hi Bo!z"), "x Hi Bo!z");
  const std::vector<std::string> keys = client_->keys_seen();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "Return"), 0);
}

// Picking the form's last choice completes it at once; an Enter typed just
// after it (a user's habit) goes to the builder while it shows, else after the
// finished text, never before the abbreviation is erased (where a chat would
// send the message early).
TEST_P(X11GeniusBuilderTest, AKeyTypedWhileTheFormCompletesComesAfterTheText) {
  fill_the_greeting();
  if (HasFatalFailure()) return;
  std::this_thread::sleep_for(100ms);
  xdotool({"key", "Return"});
  const std::string done = "hi Dear Ann, Hello!";
  EXPECT_TRUE(wait_until([&] { return client_->text().starts_with(done); }, 10s))
      << client_->text();
  EXPECT_TRUE(wait_until([&] { return !builder_shown(); }, 10s));
  type("z");
  EXPECT_TRUE(wait_until([&] { return client_->text().ends_with("z"); }, 5s));
  EXPECT_THAT(client_->text(), ::testing::AnyOf(done + "z", done + "\nz"));
}

// With expansion as the abbreviation is typed, the keys typed on at once (a
// space out of habit, the start of the name) reach no window while the
// builder opens: in the window behind they would stand between the
// abbreviation and the erase, which would take the user's own text instead.
TEST_P(X11GeniusBuilderTest, KeysTypedAsTheBuilderOpensStayOutOfTheWindowBehind) {
  add_genius("gmail", "Dear $(input:Name:text), (h:Hello/b:Bye)!");
  quillet_.change_settings([](storage::Settings& s) { s.expand_on_type = true; });
  start();
  type("hi gmail An", 12);
  wait_for_builder();
  if (HasFatalFailure()) return;
  type("n");
  xdotool({"key", "--delay", "80", "Tab", "h"});
  EXPECT_TRUE(wait_until([&] { return client_->text().ends_with(", Hello!"); }, 10s))
      << client_->text();
  EXPECT_TRUE(client_->text().starts_with("hi Dear ")) << client_->text();
}

INSTANTIATE_TEST_SUITE_P(Desktops, X11GeniusBuilderTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           return std::string(manager_name(info.param.manager)) +
                                  (info.param.compositor ? "_composited" : "");
                         });

}  // namespace
}  // namespace quillet::testing_support
