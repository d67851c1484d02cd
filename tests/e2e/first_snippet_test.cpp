// The first snippet as the README tells a new user to make it: in the main
// window that the program shows when it starts, "+ New Snippet", the
// abbreviation and the content, "Save"; then the abbreviation typed into
// another application expands there.
#include <gtest/gtest.h>

#include "quillet_user.h"
#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

using FirstSnippetTest = X11QuilletTest;

TEST_F(FirstSnippetTest, MadeInTheMainWindowItExpandsInAnotherApplication) {
  start();
  if (HasFatalFailure()) return;
  const QuilletUser user(session());
  ASSERT_TRUE(user.add_snippet_in_main_window("btw", "by the way",
                                              quillet_.data_folder() / "snippets.json"))
      << "the main window's editor did not save the snippet";
  activate_client();
  type("hello btw ");
  EXPECT_EQ(client_->wait_for_text("hello by the way"), "hello by the way");
}

}  // namespace
}  // namespace quillet::testing_support
