// A template with HTML fired in the GTK client: the client pastes its text,
// and a separate program reads the HTML back from the CLIPBOARD as text/html.
#include <gtest/gtest.h>

#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

class X11TemplateTest : public X11QuilletTest {
 protected:
  std::string xclip_read(const std::string& target) {
    return run_command({"xclip", "-o", "-selection", "clipboard", "-t", target},
                       {.environment = server().environment()})
        .output;
  }
};

TEST_F(X11TemplateTest, ATemplatePastesItsTextAndOffersItsHtmlAsTextHtml) {
  if (!program_exists("xclip")) GTEST_SKIP() << "xclip is not installed";
  quillet_.add_template("sig", {.plain_text = "Best regards", .html = "<b>Best</b> regards"});
  start();
  type("sig ");
  EXPECT_EQ(client_->wait_for_text("Best regards"), "Best regards");
  EXPECT_NE(xclip_read("TARGETS").find("text/html"), std::string::npos);
  EXPECT_EQ(xclip_read("text/html"), "<b>Best</b> regards");
  EXPECT_EQ(xclip_read("UTF8_STRING"), "Best regards");
}

}  // namespace
}  // namespace quillet::testing_support
