// Three minutes of mixed use of the sanitizer build in a desktop session,
// typed with xdotool like a user, round after round: text with suggestions
// into a GTK client, a new snippet typed into the main window's editor and
// then expanded in the client, a genius snippet whose name is typed into the
// genius builder and whose completion lands in the client, a login typed into
// a GTK login form, and the Alt+right-click menu. Each step waits for what it
// brings about. At the end the program still runs, its sanitizers reported
// nothing, and it ends cleanly.
//
// The sanitizer build, not the release one: the soak looks for faults in our
// code while the caret lookups, the hook, the workers and the pages run side
// by side, which the sanitizers make visible (the release build's own ends
// are the end tests'). One build only, to keep the soak's time near three
// minutes.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "desktop_checks.h"
#include "platform/x11/support/text_client.h"
#include "quillet_run.h"
#include "quillet_user.h"
#include "support/desktop_session.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;

constexpr auto kSoakTime = std::chrono::minutes(3);
constexpr std::array<const char*, 6> kNames{"Ann", "Bob", "Cleo", "Dirk", "Edda", "Finn"};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The end of the text, for a failure message.
std::string tail(const std::string& text) {
  return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class DesktopSoakTest : public DesktopTest {
 protected:
  void TearDown() override { stop_draining(); }

  void seed() {
    quillet_.add_snippet("sig", "Best regards, Ann");
    quillet_.add_snippet("sigx", "Kind regards, Ann");
    quillet_.add_snippet("addr", "12 Main Street");
    ASSERT_TRUE(quillet_.storage()
                    .genius_snippets_store()
                    .change([](storage::GeniusSnippetData& root) {
                      storage::GeniusSnippet greeting;
                      greeting.id = "genius-greeting";
                      greeting.abbreviation = "gmail";
                      greeting.title = "Greeting";
                      greeting.template_text = "Dear $(input:Name:text), (h:Hello/b:Bye)!";
                      greeting.created_at = greeting.updated_at = "2026-01-01T00:00:00+00:00";
                      root.snippets.push_back(greeting);
                    })
                    .ok());
    ASSERT_TRUE(quillet_.storage()
                    .unprotected_passwords_store()
                    .change([](storage::UnprotectedPasswordData& root) {
                      storage::UnprotectedPassword login;
                      login.id = "u1";
                      login.abbreviation = "mylogin";
                      login.username = "ann";
                      login.password = crypto::SecretBytes::from_text("s3cret-pw");
                      login.auto_insert_username = true;
                      login.auto_submit = true;
                      root.passwords.push_back(login);
                    })
                    .ok());
  }

  // The program writes a line per key: its output is taken all along.
  void start_draining() {
    draining_ = true;
    drainer_ = std::thread([this] {
      while (draining_) {
        quillet_.drain();
        std::this_thread::sleep_for(50ms);
      }
    });
  }
  void stop_draining() {
    draining_ = false;
    if (drainer_.joinable()) drainer_.join();
  }

  void activate(unsigned long window) {
    ASSERT_TRUE(session().activate(window)) << "window " << window << " did not get the focus";
  }

  void type(const std::string& text) { ASSERT_TRUE(user_->type(text)); }

  // Whether the client's text comes to hold; when it does not, the failure
  // shows the end of the text.
  ::testing::AssertionResult client_shows(const std::function<bool(const std::string&)>& holds) {
    if (wait_until([&] { return holds(client_->text()); }, 60s)) {
      return ::testing::AssertionSuccess();
    }
    const std::string text = client_->text();
    return ::testing::AssertionFailure()
           << "the client's text ends: \"" << text.substr(text.size() > 200 ? text.size() - 200 : 0)
           << "\"";
  }

  // A prefix brings up the suggestions; the rest of the abbreviation expands.
  void suggestions_round() {
    activate(client_->window());
    type(" hello si");
    EXPECT_TRUE(user_->wait_for_window("Flowfill", true, 60s)) << "no suggestions shown";
    const std::size_t before = count_of(client_->text(), "Best regards, Ann");
    type("g ");
    EXPECT_TRUE(client_shows(
        [&](const std::string& text) { return count_of(text, "Best regards, Ann") > before; }));
  }

  // Typed into the main window's editor, the snippet then expands in the client.
  void main_window_round(int round) {
    // No key twice in a row: the typing engine drops a repeat that comes
    // within 49 ms of the key before.
    std::string abbreviation = "zq";
    for (const char digit : std::to_string(round)) abbreviation += std::string(1, digit) + "x";
    const std::string content = "Soak text " + std::to_string(round);
    ASSERT_TRUE(user_->add_snippet_in_main_window(abbreviation, content,
                                                  quillet_.data_folder() / "snippets.json"))
        << "the main window's editor did not save " << abbreviation;
    activate(client_->window());
    type(" " + abbreviation + " ");
    EXPECT_TRUE(client_shows([&](const std::string& text) { return contains(text, content); }));
  }

  // The name typed into the genius builder, a choice picked by its key: the
  // completion lands in the client.
  void genius_round(int round) {
    const std::string name = kNames[static_cast<std::size_t>(round) % kNames.size()];
    activate(client_->window());
    const std::size_t before = count_of(client_->text(), name + ", Hello!");
    type(" gmail ");
    ASSERT_TRUE(user_->wait_for_window("Genius Builder", true, 60s)) << "no genius builder";
    type(name);
    ASSERT_TRUE(user_->xdotool({"key", "--delay", "80", "Tab", "h"}));
    EXPECT_TRUE(client_shows(
        [&](const std::string& text) { return count_of(text, name + ", Hello!") > before; }));
    EXPECT_TRUE(user_->wait_for_window("Genius Builder", false, 60s));
  }

  void login_round() {
    std::string error;
    std::unique_ptr<TextClient> form =
        TextClient::start(display(), error, {}, QUILLET_GTK_LOGIN_CLIENT);
    ASSERT_TRUE(form) << error;
    activate(form->window());
    type("mylogin ");
    const std::string filled = "user ann\npassword s3cret-pw\nsubmitted ann s3cret-pw\n";
    EXPECT_EQ(form->wait_for_text(filled, 60s), filled);
  }

  void context_menu_round() {
    activate(client_->window());
    ASSERT_TRUE(user_->xdotool({"mousemove", "--window", std::to_string(client_->window()), "150",
                                "150", "keydown", "alt", "click", "3", "keyup", "alt"}));
    ASSERT_TRUE(user_->wait_for_window("Context Menu", true, 60s)) << "no context menu";
    // Escape once the menu has the keyboard, as a user who sees it.
    ASSERT_TRUE(user_->wait_for_activation(user_->shown_window("Context Menu"), 60s));
    // A user presses Escape again when the menu stays: after typing, the
    // first Escape may go to the suggestions instead.
    for (int press = 1; press <= 2 && user_->shown_window("Context Menu") != 0; ++press) {
      if (press > 1) ++second_escapes_;
      ASSERT_TRUE(user_->xdotool({"key", "Escape"}));
      user_->wait_for_window("Context Menu", false, press == 1 ? 3s : 60s);
    }
    EXPECT_EQ(user_->shown_window("Context Menu"), 0u) << "Escape did not close the menu";
  }

  QuilletRun quillet_;
  std::unique_ptr<QuilletUser> user_;
  std::unique_ptr<TextClient> client_;
  int second_escapes_ = 0;
  std::atomic<bool> draining_{false};
  std::thread drainer_;
};

// (A short name: the instance socket lives in a folder named after it.)
TEST_F(DesktopSoakTest, ThreeMinutesOfMixedUse) {
  seed();
  if (HasFatalFailure()) return;
  user_ = std::make_unique<QuilletUser>(session());
  std::string error;
  client_ = TextClient::start(display(), error);
  ASSERT_TRUE(client_) << error;
  quillet_.use_program(QUILLET_SANITIZER_PROGRAM);
  quillet_.keep_errors();
  ASSERT_TRUE(quillet_.start(display(), error)) << error;
  start_draining();

  const auto end = std::chrono::steady_clock::now() + kSoakTime;
  int round = 0;
  while (std::chrono::steady_clock::now() < end && !HasFailure()) {
    ++round;
    SCOPED_TRACE("round " + std::to_string(round));
    suggestions_round();
    if (HasFatalFailure()) break;
    main_window_round(round);
    if (HasFatalFailure()) break;
    genius_round(round);
    if (HasFatalFailure()) break;
    login_round();
    if (HasFatalFailure()) break;
    context_menu_round();
  }
  stop_draining();
  EXPECT_EQ(::kill(quillet_.pid(), 0), 0) << "the program ended during the soak";
  const std::optional<int> status = quillet_.end(SIGTERM, 60s);
  EXPECT_EQ(status, 0);
  const std::string output = quillet_.output(1s);
  EXPECT_TRUE(contains(output, "Ending on signal 15")) << tail(output);
  // A sanitizer's report ends the program too; none has been written.
  const std::string errors = quillet_.errors();
  for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"}) {
    const std::size_t at = errors.find(report);
    EXPECT_EQ(at, std::string::npos) << errors.substr(at == std::string::npos ? 0 : at, 6000);
  }
  EXPECT_FALSE(contains(output, "s3cret"));
  RecordProperty("rounds", round);
  RecordProperty("second_escapes", second_escapes_);
}

}  // namespace
}  // namespace quillet::testing_support
