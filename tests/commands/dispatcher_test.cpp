// The dispatcher: every name of the table reaches its own body, on the main
// thread or as a task; unknown names; the argument reader's texts; task
// answers that come after the handler returned; one answer per call.
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/command_args.h"
#include "commands/command_families.h"
#include "commands/command_table.h"
#include "commands/support/command_fixture.h"
#include "storage/proxy_config.h"

namespace quillet::commands {
namespace {

using testing_support::CommandFixture;

// Error texts reach the page as JSON strings, so a plain message is quoted and escaped before it
// is compared with a reply.
std::string as_json(std::string_view text) {
  return shell::json_string(text);
}

// Adding, removing or moving a command means changing this test: it fixes the number of names, the
// first and last entry, and the tasks in the order of the table. A repeated name shows when insert
// reports that it was already in the set.
TEST(CommandTableTest, HoldsTheHundredAndTwoNamesOnceWithElevenTasks) {
  std::set<std::string_view> names;
  std::vector<std::string_view> tasks;
  for (const CommandName& command : command_table()) {
    EXPECT_TRUE(names.insert(command.name).second) << command.name;
    if (command.runs == CommandRuns::task) tasks.push_back(command.name);
  }
  EXPECT_EQ(names.size(), 102u);
  EXPECT_EQ(command_table().front().name, "get_all_snippets");
  EXPECT_EQ(command_table().back().name, "get_snippet_list_version");
  EXPECT_EQ(tasks, (std::vector<std::string_view>{
                       "auth_login", "auth_logout", "auth_verify", "auth_list_sessions",
                       "auth_clear_other_sessions", "auth_init", "sync_now", "sync_get_status",
                       "sync_set_enabled", "sync_set_interval", "check_update_with_proxy"}));
}

// Each body is registered with its own copy of the name and answers it, so a call routed to the
// wrong body fails both inside the body and at the reply. All bodies are added before the first
// call.
TEST(DispatcherTest, EveryNameRoutesToItsOwnBody) {
  CommandFixture f;
  for (const CommandName& command : command_table()) {
    f.dispatcher.add(command.name, [name = std::string(command.name)](CommandContext&,
                                                                      const CommandInput& input) {
      EXPECT_EQ(input.command, name);
      return core::Result<std::string>(shell::json_string(name));
    });
  }
  for (const CommandName& command : command_table()) {
    const auto reply = f.invoke(command.name);
    // A task has not answered when invoke returns; its reply arrives once the queued work is
    // finished. The other commands have answered by then, so they go straight to the checks.
    if (command.runs == CommandRuns::task) {
      EXPECT_FALSE(reply->answered()) << command.name;
      f.finish_tasks();
    }
    EXPECT_TRUE(reply->ok()) << command.name;
    EXPECT_EQ(reply->json(), as_json(command.name));
    EXPECT_EQ(reply->answers(), 1u) << command.name;
  }
}

// Names are compared whole and exactly: another case, a space at either end or a mere prefix is
// not found, and the message repeats the name as it was sent.
TEST(DispatcherTest, UnknownNamesAndNamesWithoutABodyAreNotFound) {
  CommandFixture f;
  add_all_commands(f.dispatcher);
  for (std::string_view name :
       {"Get_app_info", "get_app_info ", " get_app_info", "get_app", "", "shell:window.hide"}) {
    const auto reply = f.invoke(name);
    EXPECT_FALSE(reply->ok()) << name;
    EXPECT_EQ(reply->json(), as_json("Command " + std::string(name) + " not found"));
    EXPECT_EQ(reply->answers(), 1u);
  }
  // A name of the table without a body gives the same answer as an unknown one, so a forgotten
  // registration shows up at the call and not at the start.
  CommandFixture without_bodies;
  EXPECT_EQ(without_bodies.invoke("get_all_snippets")->json(),
            as_json("Command get_all_snippets not found"));
  EXPECT_FALSE(without_bodies.dispatcher.has_body("get_all_snippets"));
  EXPECT_TRUE(f.dispatcher.has_body("get_app_info"));
  EXPECT_TRUE(f.dispatcher.has_body("open_data_folder"));
}

// "get_snippets" is not in the table, so adding it throws. The first add of "get_snippet" succeeds
// and the second throws, so a later registration cannot quietly replace an earlier one.
TEST(DispatcherTest, ABodyOnlyForANameOfTheTableAndOnlyOnce) {
  CommandFixture f;
  const CommandBody body = [](CommandContext&, const CommandInput&) {
    return core::Result<std::string>("null");
  };
  EXPECT_THROW(f.dispatcher.add("get_snippets", body), std::logic_error);
  f.dispatcher.add("get_snippet", body);
  EXPECT_THROW(f.dispatcher.add("get_snippet", body), std::logic_error);
}

// Bodies with the argument shapes of the table: texts, a non-negative count,
// a record, an argument that may be left out.
class ArgumentTest : public ::testing::Test {
 protected:
  // command() turns a typed function into a body: each Arg names the key whose value fills the
  // parameter at the same position, so the two lists must agree in order and type. The bodies
  // capture this to count their runs, and the fixture outlives them because it owns the
  // dispatcher.
  ArgumentTest() {
    f.dispatcher.add("get_snippet",
                     command(
                         [this](CommandContext&, std::string id) -> CommandReplyJson {
                           ++runs;
                           return nlohmann::ordered_json(id);
                         },
                         Arg<std::string>{"id"}));
    f.dispatcher.add(
        "expand_snippet",
        command(
            [this](CommandContext&, std::string id, std::string content,
                   std::uint64_t count) -> CommandReplyJson {
              ++runs;
              return nlohmann::ordered_json(id + ":" + content + ":" + std::to_string(count));
            },
            Arg<std::string>{"snippetId"}, Arg<std::string>{"content"},
            Arg<std::uint64_t>{"charsToDelete"}));
    f.dispatcher.add("set_proxy_config",
                     command(
                         [this](CommandContext&, storage::ProxyConfig config) -> CommandReplyJson {
                           ++runs;
                           return nlohmann::ordered_json(config.url);
                         },
                         Arg<storage::ProxyConfig>{"config"}));
    f.dispatcher.add("get_all_snippets", command([this](CommandContext&) -> CommandReplyJson {
                       ++runs;
                       return nlohmann::ordered_json::array();
                     }));
    // The password is read but left unnamed and unused, so a call without it still fails. force is
    // optional, and the reply shows it as null when it was not given.
    f.dispatcher.add("auth_login", command(
                                       [this](CommandContext&, std::string email, std::string,
                                              std::optional<bool> force) -> CommandReplyJson {
                                         ++runs;
                                         nlohmann::ordered_json reply = {{"email", email}};
                                         reply["force"] =
                                             force ? nlohmann::ordered_json(*force) : nullptr;
                                         return reply;
                                       },
                                       Arg<std::string>{"email"}, Arg<std::string>{"password"},
                                       OptionalArg<bool>{"force"}));
  }

  CommandFixture f;
  // Counts the bodies that ran. It shows that a call with a bad argument stops before its body,
  // which the error text alone would not prove.
  int runs = 0;
};

TEST_F(ArgumentTest, RepliesAndErrorTexts) {
  struct Case {
    std::string_view command;
    std::string_view payload;
    bool ok;
    std::string answer;  // the JSON reply, or the error text
  };
  const std::string get = "invalid args `id` for command `get_snippet`: ";
  const std::string expand = "` for command `expand_snippet`: ";
  const std::string proxy = "invalid args `config` for command `set_proxy_config`: ";
  const Case cases[] = {
      {"get_snippet", R"({"id":"a1"})", true, R"("a1")"},
      {"get_snippet", R"({"id":"a1","snippet":{"x":1},"other":[]})", true, R"("a1")"},
      {"get_snippet", R"({"id":"first","id":"last"})", true, R"("last")"},
      {"get_snippet", "{}", false, get + "command get_snippet missing required key id"},
      {"get_snippet", R"({"Id":"a1"})", false, get + "command get_snippet missing required key id"},
      {"get_snippet", R"(["a1"])", false, get + "command get_snippet missing required key id"},
      {"get_snippet", R"({"id":5})", false, get + "invalid type: integer `5`, expected a string"},
      {"get_snippet", R"({"id":null})", false, get + "invalid type: null, expected a string"},
      {"expand_snippet", R"({"snippetId":"s","content":"c","charsToDelete":3})", true,
       R"("s:c:3")"},
      {"expand_snippet", R"({"snippetId":"s","content":"c","charsToDelete":-1})", false,
       "invalid args `charsToDelete" + expand + "invalid value: integer `-1`, expected u64"},
      {"expand_snippet", R"({"snippetId":"s","content":"c","charsToDelete":1.5})", false,
       "invalid args `charsToDelete" + expand + "invalid type: floating point `1.5`, expected u64"},
      // The first argument that cannot be read is the one reported.
      {"expand_snippet", R"({"content":7})", false,
       "invalid args `snippetId" + expand +
           "command expand_snippet missing required key snippetId"},
      {"expand_snippet", R"({"snippetId":"s","content":7})", false,
       "invalid args `content" + expand + "invalid type: integer `7`, expected a string"},
      {"set_proxy_config", R"({"config":{"enabled":true,"url":"http://p:8080","extra":1}})", true,
       R"("http://p:8080")"},
      {"set_proxy_config", R"({"config":[true,"http://p:3128"]})", true, R"("http://p:3128")"},
      {"set_proxy_config", R"({"config":{"url":"http://a","url":"http://b"}})", false,
       proxy + "duplicate field `url`"},
      {"set_proxy_config", R"({"config":"http://p"})", false,
       proxy + R"(invalid type: string "http://p", expected struct ProxyConfig)"},
      {"get_all_snippets", R"({"id":"x"})", true, "[]"},
      {"get_all_snippets", "null", true, "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::string(c.payload));
    const int runs_before = runs;
    const auto reply = f.invoke(c.command, c.payload);
    EXPECT_EQ(reply->answers(), 1u);
    EXPECT_EQ(reply->ok(), c.ok);
    // answer holds ready JSON for a success but plain text for an error, so only the error is
    // quoted here.
    EXPECT_EQ(reply->json(), c.ok ? c.answer : as_json(c.answer));
    // The body runs once for a good call and not at all for a bad one. Comparing with runs_before
    // is needed because all cases share one fixture.
    EXPECT_EQ(runs, runs_before + (c.ok ? 1 : 0));
  }
}

// A command without arguments still works with a bytes payload, since no key is looked up. That
// call accounts for the single run; the failed one adds none.
TEST_F(ArgumentTest, ABytesPayloadHasNoKeys) {
  const auto reply = f.invoke_bytes("get_snippet");
  EXPECT_EQ(reply->json(), as_json("invalid args `id` for command `get_snippet`: command "
                                   "get_snippet expected a value for key id but the IPC call "
                                   "used a bytes payload"));
  EXPECT_EQ(f.invoke_bytes("get_all_snippets")->json(), "[]");
  EXPECT_EQ(runs, 1);
}

// A missing force and a null one both reach the body as an empty optional. A value of the wrong
// type is still an error and is not treated as left out.
TEST_F(ArgumentTest, ForceMayBeLeftOutOrNull) {
  struct Case {
    std::string_view payload;
    std::string answer;
  };
  const Case cases[] = {
      {R"({"email":"a@b.c","password":"pw"})", R"({"email":"a@b.c","force":null})"},
      {R"({"email":"a@b.c","password":"pw","force":null})", R"({"email":"a@b.c","force":null})"},
      {R"({"email":"a@b.c","password":"pw","force":true})", R"({"email":"a@b.c","force":true})"},
      {R"({"email":"a@b.c","password":"pw","force":"yes"})",
       as_json("invalid args `force` for command `auth_login`: invalid type: string \"yes\", "
               "expected a boolean")},
      {R"({"email":"a@b.c","force":true})",
       as_json("invalid args `password` for command `auth_login`: command auth_login missing "
               "required key password")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    const auto reply = f.invoke("auth_login", c.payload);
    // auth_login is a task, so the reply can be read only after the queued work has been finished.
    f.finish_tasks();
    EXPECT_EQ(reply->json(), c.answer);
    EXPECT_EQ(reply->answers(), 1u);
  }
}

// The two queues are run by hand to show the steps apart: the handler returns with nothing run,
// the worker then runs the body, and the reply is delivered when the main loop runs what was
// posted to it. finish_tasks() would hide the step between.
TEST_F(ArgumentTest, ATaskAnswersOnTheMainLoopAfterTheHandlerReturned) {
  const auto reply = f.invoke("auth_login", R"({"email":"a@b.c","password":"pw"})");
  EXPECT_FALSE(reply->answered());
  EXPECT_EQ(runs, 0);
  ASSERT_EQ(f.tasks.run_all(), 1u);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(reply->answered());  // the answer waits for the main loop
  EXPECT_EQ(f.app->run_posted(), 1u);
  EXPECT_EQ(reply->answers(), 1u);
  EXPECT_TRUE(reply->ok());
}

TEST(DispatcherTest, ABodysErrorTextIsTheFailureUnchanged) {
  CommandFixture f;
  f.dispatcher.add("delete_snippet", command(
                                         [](CommandContext&, std::string id) -> CommandReplyJson {
                                           return core::Error("Snippet not found: " + id);
                                         },
                                         Arg<std::string>{"id"}));
  // The id arrives as x"y once the payload is parsed, and the quote is escaped again in the reply.
  // The message gets no prefix, unlike the argument errors.
  const auto reply = f.invoke("delete_snippet", R"({"id":"x\"y"})");
  EXPECT_FALSE(reply->ok());
  EXPECT_EQ(reply->json(), R"("Snippet not found: x\"y")");
}

}  // namespace
}  // namespace quillet::commands
