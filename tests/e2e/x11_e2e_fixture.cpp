/*
 * Prepares a text client and the program on one display, in that order, then gives the client the
 * focus so that typed keys land in it. Typing goes through xdotool, and a failed test prints the
 * client's text and keys and the program's output.
 */
#include "x11_e2e_fixture.h"

#include <iostream>

namespace quillet::testing_support {

void X11QuilletTest::TearDown() {
  if (!HasFailure()) return;
  if (client_) {
    std::cout << "The client's text: \"" << client_->text() << "\"\nThe keys that reached it:";
    for (const std::string& key : client_->keys_seen()) std::cout << ' ' << key;
    std::cout << '\n';
  }
  std::cout << "The program wrote:\n" << quillet_.output(std::chrono::milliseconds(200));
}

void X11QuilletTest::open_client(const std::string& program) {
  std::string error;
  client_ = TextClient::start(display(), error, {}, program);
  ASSERT_TRUE(client_) << error;
  activate_client();
}

void X11QuilletTest::activate_client() {
  ASSERT_TRUE(session().activate(client_->window())) << "the client did not get the focus";
}

void X11QuilletTest::start() {
  // A client that the test opened beforehand, perhaps another program, is kept.
  if (!client_) {
    open_client();
    // A failed ASSERT leaves only open_client, so without this check the program would start with
    // no client.
    if (HasFatalFailure()) return;
  }
  std::string error;
  ASSERT_TRUE(quillet_.start(display(), error)) << error;
  // The main window took the focus when it showed.
  activate_client();
}

void X11QuilletTest::xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  ASSERT_EQ(run_command(args, {.environment = server().environment()}).status, 0);
}

void X11QuilletTest::type(const std::string& text, int delay_ms) {
  xdotool({"type", "--delay", std::to_string(delay_ms), text});
}

}  // namespace quillet::testing_support
