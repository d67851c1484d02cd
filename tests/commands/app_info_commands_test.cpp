// get_app_info: the reply's keys in their order, for each Windows result, and
// the registry queried once however often it is asked.
#include <gtest/gtest.h>

#include "commands/command_families.h"
#include "commands/support/command_fixture.h"
#include "core/log.h"

namespace quillet::commands {
namespace {

using testing_support::CommandFixture;

TEST(AppInfoCommandTest, KeysInOrderForEachPlatform) {
  struct Case {
    std::optional<std::string> registry;
    std::string reply;
  };
  // The two builds sit on either side of the limit: 22000 is the first to count as Windows 11, and
  // 21999 still gives Windows 10. With no registry output the platform is Unknown and the build
  // null.
  const Case cases[] = {
      {"CurrentBuildNumber REG_SZ 22000",
       R"({"version":"0.3.4","architecture":"64-bit","platform":"Windows 11",)"
       R"("windows_build":22000,"is_windows_11":true,"typing_active":true})"},
      {"CurrentBuildNumber REG_SZ 21999",
       R"({"version":"0.3.4","architecture":"64-bit","platform":"Windows 10",)"
       R"("windows_build":21999,"is_windows_11":false,"typing_active":true})"},
      {std::nullopt, R"({"version":"0.3.4","architecture":"64-bit","platform":"Unknown",)"
                     R"("windows_build":null,"is_windows_11":false,"typing_active":true})"},
  };
  for (const Case& c : cases) {
    core::LogCapture log;
    // A new fixture for each case, since the first registry result is kept and would hide the next
    // one.
    CommandFixture f;
    add_all_commands(f.dispatcher);
    f.registry_output = c.registry;
    // The second call must give the same reply without a new query, also when the first query
    // found nothing. The unused key in the arguments is ignored.
    for (int call = 0; call < 2; ++call) {
      const auto reply = f.invoke("get_app_info", R"({"unused":1})");
      EXPECT_TRUE(reply->ok());
      EXPECT_EQ(reply->json(), c.reply);
    }
    EXPECT_EQ(f.registry_queries, 1);
  }
}

TEST(AppInfoCommandTest, SaysWhetherTheProgramSeesTheUsersTyping) {
  for (const bool typing : {true, false}) {
    CommandFixture f;
    add_all_commands(f.dispatcher);
    // Set after the commands were added, so the flag has to be read when the command is called.
    f.context.typing_active = typing;
    const auto reply = f.invoke("get_app_info");
    EXPECT_TRUE(
        reply->json().ends_with(typing ? R"("typing_active":true})" : R"("typing_active":false})"))
        << reply->json();
  }
}

}  // namespace
}  // namespace quillet::commands
