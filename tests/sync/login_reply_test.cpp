// A sign-in whose reply echoes the request: no error text or message the page
// receives, and no log line, quotes what the request sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bookkeeping/device_identity.h"
#include "sync/support/program_device.h"

namespace quillet::testing_support {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(ProgramTest, ASignInReplyThatEchoesTheRequestShowsNoneOfIt) {
  auth::LinuxDeviceIdentity identity;
  const std::string fingerprint = auth::device_fingerprint(identity);
  const std::string echo = std::string(R"({"email":"ann@example.com","password":")") + kPassword +
                           R"(","device_fingerprint":")" + fingerprint + R"("})";
  struct Case {
    const char* what;
    FakeCloud::Fault fault;
    const char* shown;
  };
  const Case cases[] = {
      {"an error status",
       FakeCloud::Fault::reply(400, R"({"error":"bad request","got":)" + echo + "}"),
       "Server error (400 Bad Request): "},
      {"a refusal",
       FakeCloud::Fault::reply(200, R"({"success":false,"message":"Refused: )" +
                                        std::string(kPassword) + " on " + fingerprint + R"("})"),
       "Refused: [password] on [device fingerprint]"},
      {"a long echo", FakeCloud::Fault::reply(502, std::string(150, ' ') + echo),
       "Server error (502 Bad Gateway): "},
  };
  ASSERT_TRUE(program.start());
  for (const Case& c : cases) {
    FakeCloud::Fault fault = c.fault;
    cloud.inject(FakeCloud::Target::function("auth-login"), fault.only(1));
    const Json reply = program.invoke("auth_login", {{"email", kEmail}, {"password", kPassword}});
    const std::string shown = reply.dump();
    EXPECT_THAT(shown, HasSubstr(c.shown)) << c.what;
    EXPECT_THAT(shown, Not(HasSubstr(kPassword))) << c.what;
    EXPECT_THAT(shown, Not(HasSubstr(fingerprint.substr(0, 16)))) << c.what;
  }
  ASSERT_TRUE(program.sign_in(kEmail, kPassword));
  ASSERT_TRUE(program.value("sync_now")["success"]);
  program.stop();
  EXPECT_THAT(program.everything(), Not(HasSubstr(fingerprint.substr(0, 16))));
}

}  // namespace
}  // namespace quillet::testing_support
