// The typing features beside the expansion, in the real program on Xvfb with
// real GTK clients in front and xdotool typing like a user: a login filled by
// its abbreviation, and a power-user key.
#include <gtest/gtest.h>

#include "platform/x11/support/text_client.h"
#include "platform/x11/support/x_server.h"
#include "quillet_run.h"

namespace quillet::testing_support {
namespace {

class X11TypingFeaturesTest : public XServerTest {
 protected:
  // Starts `program` (the text view client when empty) and gives it the focus.
  void open_client(const std::string& program = {}) {
    std::string error;
    client_ = TextClient::start(display(), error, {}, program);
    ASSERT_TRUE(client_) << error;
    xdotool({"windowfocus", "--sync", std::to_string(client_->window())});
  }

  void start() {
    std::string error;
    ASSERT_TRUE(quillet_.start(display(), error)) << error;
  }

  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(run_command(args, {.environment = server().environment()}).status, 0);
  }

  // 60 ms between keys, more than the repeat filter's 49 ms.
  void type(const std::string& text) { xdotool({"type", "--delay", "60", text}); }

  void change_settings(const std::function<void(storage::Settings&)>& change) {
    ASSERT_TRUE(quillet_.storage()
                    .snippets_store()
                    .change([&](storage::SnippetData& root) { change(root.settings); })
                    .ok());
  }

  std::unique_ptr<TextClient> client_;
  QuilletRun quillet_;
};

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
  change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.pipe_as_backspace = true;
  });
  open_client();
  start();
  type("abc\\");
  EXPECT_EQ(client_->wait_for_text("ab"), "ab");
  // Shift+backslash is the bar, typed as usual.
  type("|d");
  EXPECT_EQ(client_->wait_for_text("ab|d"), "ab|d");
}

}  // namespace
}  // namespace quillet::testing_support
