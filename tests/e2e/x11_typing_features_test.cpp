// The typing features beside the expansion, in the real program on Xvfb with
// real GTK clients in front and xdotool typing like a user: a login filled by
// its abbreviation, and the power-user keys.
#include <gtest/gtest.h>

#include <thread>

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

TEST_F(X11TypingFeaturesTest, BackslashErasesInARealClientAsAPowerUserKey) {
  quillet_.change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.pipe_as_backspace = true;
  });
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
TEST_F(X11TypingFeaturesTest, CapsLockAsEnterKeepsTheLockAndShiftCapsLockSwitchesItOnce) {
  quillet_.change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.caps_lock_as_enter = true;
  });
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

}  // namespace
}  // namespace quillet::testing_support
