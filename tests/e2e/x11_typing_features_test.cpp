// The typing features beside the expansion, in the real program on Xvfb with
// real GTK clients in front and xdotool typing like a user: a login filled by
// its abbreviation, and a power-user key.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quillet::testing_support
