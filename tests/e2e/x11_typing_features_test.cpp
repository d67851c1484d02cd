// The typing features beside the expansion, in the real program in a desktop
// session with real GTK clients in front and xdotool typing like a user: a
// login filled by its abbreviation, and the power-user keys and the keyboard
// inverter under each window manager.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "desktop_checks.h"
#include "platform/x11/x11_input_synth.h"
#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

using X11TypingFeaturesTest = X11QuilletTest;

TEST_F(X11TypingFeaturesTest, ATypedPasswordAbbreviationFillsAndSubmitsAGtkLoginForm) {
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
  open_client(QUILLET_GTK_LOGIN_CLIENT);
  start();
  type("mylogin ");
  EXPECT_EQ(client_->wait_for_text("user ann\npassword s3cret-pw\nsubmitted ann s3cret-pw\n",
                                   std::chrono::seconds(10)),
            "user ann\npassword s3cret-pw\nsubmitted ann s3cret-pw\n");
  const std::string output = quillet_.output(std::chrono::milliseconds(200));
  EXPECT_EQ(output.find("s3cret"), std::string::npos);
}

class X11PowerUserKeysTest : public X11ManagedTest<> {
 protected:
  // Turns the power-user keys on, with the switches `change` sets; the
  // program logs what it makes of each key, for a failure to show.
  void turn_on(const std::function<void(storage::Settings&)>& change) {
    quillet_.set_environment("QUILLET_LOG", "debug");
    quillet_.change_settings([&](storage::Settings& s) {
      s.power_user_enabled = true;
      change(s);
    });
  }
  std::string clipboard() {
    return run_command({"xclip", "-o", "-selection", "clipboard"},
                       {.environment = server().environment()})
        .output;
  }
};

TEST_P(X11PowerUserKeysTest, BackslashErasesInARealClient) {
  turn_on([](storage::Settings& s) { s.pipe_as_backspace = true; });
  start();
  // Each step waits for the client: "ab" also shows on the way to "abc".
  type("abc");
  ASSERT_EQ(client_->wait_for_text("abc"), "abc");
  type("\\");
  EXPECT_EQ(client_->wait_for_text("ab"), "ab");
  // Shift+backslash is the bar, typed as usual.
  type("|d");
  EXPECT_EQ(client_->wait_for_text("ab|d"), "ab|d");
}

// Caps Lock as Enter leaves Caps Lock as it was, on or off; Shift+Caps Lock
// switches it, once. X changes the lock as the key goes down, before the
// program can swallow the key: the program puts it back.
TEST_P(X11PowerUserKeysTest, CapsLockAsEnterKeepsTheLockAndShiftCapsLockSwitchesItOnce) {
  turn_on([](storage::Settings& s) { s.caps_lock_as_enter = true; });
  start();
  const auto synth = platform::x11::X11InputSynth::open(display()).value();
  const auto caps_on = [&] {
    return (synth->key_state(platform::vk::capital) & platform::key_state_toggled) != 0;
  };
  // The lock once the worker that switches it has had its time.
  const auto caps_becomes = [&](bool on) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (caps_on() != on && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return caps_on() == on;
  };
  type("a");
  xdotool({"key", "Caps_Lock"});
  ASSERT_EQ(client_->wait_for_text("a\n"), "a\n");
  EXPECT_FALSE(caps_on());
  xdotool({"key", "shift+Caps_Lock"});
  EXPECT_TRUE(caps_becomes(true));
  type("b");
  ASSERT_EQ(client_->wait_for_text("a\nB"), "a\nB");
  // On, Caps Lock as Enter keeps it on: its release would switch it off.
  xdotool({"key", "Caps_Lock"});
  ASSERT_EQ(client_->wait_for_text("a\nB\n"), "a\nB\n");
  type("c");
  EXPECT_EQ(client_->wait_for_text("a\nB\nC"), "a\nB\nC");
  EXPECT_TRUE(caps_on());
  xdotool({"key", "shift+Caps_Lock"});
  EXPECT_TRUE(caps_becomes(false));
  type("d");
  EXPECT_EQ(client_->wait_for_text("a\nB\nCd"), "a\nB\nCd");
  EXPECT_FALSE(caps_on());
}

// Ctrl+C copies the caret's line, Ctrl+X cuts it, in a GTK text view; the
// worker's own Ctrl+X is not taken for the user's.
TEST_P(X11PowerUserKeysTest, CtrlCCopiesAndCtrlXCutsTheCurrentLine) {
  if (!program_exists("xclip")) GTEST_SKIP() << "xclip is not installed";
  turn_on([](storage::Settings& s) {
    s.line_copy_enabled = true;
    s.line_cut_enabled = true;
  });
  start();
  type("one");
  xdotool({"key", "Return"});
  type("two");
  xdotool({"key", "Return"});
  type("three");
  ASSERT_EQ(client_->wait_for_text("one\ntwo\nthree"), "one\ntwo\nthree");
  xdotool({"key", "Up"});
  xdotool({"key", "ctrl+c"});
  ASSERT_TRUE(wait_until([&] { return clipboard() == "two\n"; }, std::chrono::seconds(5)))
      << "the clipboard holds \"" << clipboard() << "\"";
  EXPECT_EQ(client_->text(), "one\ntwo\nthree");
  xdotool({"key", "ctrl+x"});
  EXPECT_EQ(client_->wait_for_text("one\nthree"), "one\nthree");
  EXPECT_EQ(clipboard(), "two\n");
}

// While the trigger key is held, keys type their mirror images: Q types P, W
// types O, A types ñ (typed on a key of its own), 1 types 0.
TEST_P(X11PowerUserKeysTest, TheKeyboardInverterTypesTheMirroredKeys) {
  turn_on([](storage::Settings& s) { s.keyboard_inverter_enabled = true; });
  start();
  type("x");
  ASSERT_EQ(client_->wait_for_text("x"), "x");
  xdotool({"keydown", "F7"});
  type("qwa1", 80);
  xdotool({"keyup", "F7"});
  type("q");
  EXPECT_EQ(client_->wait_for_text("xpoñ0q"), "xpoñ0q");
}

INSTANTIATE_TEST_SUITE_P(Desktops, X11PowerUserKeysTest, ::testing::ValuesIn(kDesktopManagers),
                         manager_case_name);

}  // namespace
}  // namespace quillet::testing_support
