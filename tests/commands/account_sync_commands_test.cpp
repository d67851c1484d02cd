// The account and sync commands through the dispatcher, against the fake
// cloud with the real account and sync engine behind them: a session from
// sign-in to sign-out with its replies, the service's faults as the pages get
// them, no session token in any reply or log line, and task commands that a
// sync pass stuck on the network must not hold up.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "auth/account.h"
#include "bookkeeping/support/fixed_identity.h"
#include "commands/command_families.h"
#include "commands/support/command_fixture.h"
#include "core/log.h"
#include "core/thread_pool.h"
#include "support/fake_cloud.h"
#include "sync/sync_engine.h"

namespace quillet::commands {
namespace {

using nlohmann::json;
using testing_support::FakeCloud;
using namespace std::chrono_literals;

constexpr const char* kEmail = "ann@example.com";
constexpr const char* kPassword = "a password of ann";

// Joins the command fixture, the fake cloud and the real account and sync engine. Tests send
// commands through call or error, which both go through answer and store the reply text in seen;
// TearDown then searches those texts and the log for secrets. Background work sits in two serial
// executors until a test runs them, so its timing is in the test's hands.
class AccountSyncCommandTest : public ::testing::Test {
 protected:
  AccountSyncCommandTest() {
    cloud.add_user("user-ann", kEmail, kPassword);
    account::CloudSettings settings;
    settings.base_url = cloud.base_url();
    settings.anon_key = std::string(FakeCloud::kAnonKey);
    settings.credential_salt = "command-tests-salt-24chr";
    settings.account_timeout = 5s;
    settings.storage_timeout = 5s;
    settings.check_timeout = 5s;
    // The engine is built first because the account is handed a reference to it. Both get the same
    // settings, vault, storage and identity, so they work on one session.
    engine = std::make_unique<sync::SyncEngine>(
        sync::SyncServices{f.files.clock, loops, *f.files.storage, f.vault, f.files.login, identity,
                           nullptr, settings});
    account = std::make_unique<account::Account>(
        account::AccountServices{f.files.clock, first_pass, f.files.login, identity,
                                 *f.files.storage, f.vault, nullptr, *engine, settings});
    // The context holds bare pointers; the fixture's unique pointers keep the ownership.
    f.context.account = account.get();
    f.context.sync = engine.get();
    add_all_commands(f.dispatcher);
  }

  void TearDown() override {
    // The background loops were queued, never run: stopped, they end at once.
    engine->stop_background_sync();
    loops.run_all();
    EXPECT_EQ(engine->running_loops(), 0);
    // Requests that the fake cloud recorded as breaking its rules fail the test here, even if the
    // replies looked right.
    for (const std::string& v : cloud.violations()) ADD_FAILURE() << v;
    // Goes through each token the cloud gave out during the test, so a leak is found whichever
    // command caused it. The password is looked for in the log lines only, inside the same loop,
    // and so only if a token was issued.
    for (const std::string& token : cloud.issued_tokens()) {
      for (const std::string& text : seen) EXPECT_EQ(text.find(token), std::string::npos) << text;
      for (const auto& lines : {log.out_lines(), log.err_lines()}) {
        for (const std::string& line : lines) {
          EXPECT_EQ(line.find(token), std::string::npos) << line;
          EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
        }
      }
    }
  }

  // Calls the command as a page does and waits for its answer; the reply's
  // JSON, or the error text as a JSON string with `ok` false.
  json answer(std::string_view command, const json& payload, bool expect_ok = true) {
    auto reply = f.invoke(command, payload.dump());
    // The command's work may still be queued after invoke returns; the reply can be read only once
    // the tasks are finished.
    f.finish_tasks();
    EXPECT_TRUE(reply->answered()) << command;
    EXPECT_EQ(reply->ok(), expect_ok) << command << " " << reply->json();
    // Error replies are kept as well, so the token search in TearDown covers them too.
    seen.push_back(reply->json());
    return json::parse(reply->json());
  }
  json call(std::string_view command, const json& payload = json::object()) {
    return answer(command, payload);
  }
  std::string error(std::string_view command, const json& payload = json::object()) {
    // A failed command answers with a bare JSON string, so get throws if the reply has another
    // shape.
    return answer(command, payload, false).get<std::string>();
  }
  json sign_in(const char* password = kPassword) {
    return call("auth_login", {{"email", kEmail}, {"password", password}});
  }

  // Declared first, so it captures before the other members are built and is destroyed after them.
  core::LogCapture log;
  testing_support::CommandFixture f;
  FakeCloud cloud;
  testing_support::FixedIdentity identity;
  // Holds the engine's background loops; TearDown must stop them before running this queue.
  core::SerialExecutor loops;
  // Holds the pass that a successful sign-in queues, until the test calls run_all.
  core::SerialExecutor first_pass;
  // Declared after the services it refers to, so that it is destroyed before them; the account
  // follows for the same reason, as it refers to the engine.
  std::unique_ptr<sync::SyncEngine> engine;
  std::unique_ptr<account::Account> account;
  std::vector<std::string> seen;
};

// The page's force flag has three states: null or missing sends no key at all, while false and
// true are both sent. The wrong password keeps each attempt from signing in, so the cases do not
// affect one another.
TEST_F(AccountSyncCommandTest, ForceReachesTheServiceAsThePageGaveIt) {
  const struct {
    json force;
    std::string sent;
  } cases[] = {
      {json(nullptr), ""}, {json(false), R"(,"force":false})"}, {json(true), R"(,"force":true})"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.force.dump());
    EXPECT_EQ(call("auth_login",
                   {{"email", kEmail}, {"password", "wrong"}, {"force", c.force}})["success"],
              false);
    const std::string body = cloud.calls_of("auth-login").back().body;
    if (c.sent.empty()) {
      EXPECT_EQ(body.find("force"), std::string::npos) << body;
    } else {
      // The expected piece includes the closing brace, which makes force the last key of the body.
      EXPECT_TRUE(body.ends_with(c.sent)) << body;
    }
  }
  // The same login with the key left out altogether must match the null case.
  call("auth_login", {{"email", kEmail}, {"password", "wrong"}});
  EXPECT_EQ(cloud.calls_of("auth-login").back().body.find("force"), std::string::npos);
}

TEST_F(AccountSyncCommandTest, ASessionFromSignInToSignOut) {
  EXPECT_EQ(call("auth_check"), (json{{"authenticated", false},
                                      {"email", nullptr},
                                      {"offlineMode", false},
                                      {"lastVerified", nullptr}}));
  EXPECT_EQ(call("auth_init"), json(nullptr));
  EXPECT_EQ(error("sync_now"), "Sync not initialized");
  EXPECT_EQ(
      sign_in("wrong"),
      (json{{"success", false}, {"message", "Invalid email or password"}, {"userEmail", nullptr}}));
  // A refused sign-in must leave no session file behind.
  EXPECT_FALSE(std::filesystem::exists(f.files.file("auth.dat")));

  const json accepted = sign_in();
  EXPECT_EQ(accepted["success"], true);
  EXPECT_EQ(accepted["userEmail"], kEmail);
  // Sign-in queued exactly one first pass. One loop counts as running afterwards, though the loops
  // executor has not been run yet.
  EXPECT_EQ(first_pass.run_all(), 1u);
  EXPECT_EQ(engine->running_loops(), 1);
  const json check = call("auth_check");
  EXPECT_EQ(check["authenticated"], true);
  EXPECT_EQ(check["email"], kEmail);
  const json held = call("auth_init");
  EXPECT_EQ(held["user_id"], "user-ann");
  // The page gets the user's details from the stored session but not the token.
  EXPECT_FALSE(held.contains("session_token"));

  // The change goes straight to storage, not through a command, and must still show up as one
  // pending upload.
  ASSERT_TRUE(f.files.storage->snippets_store()
                  .change([](storage::SnippetData& root) {
                    root.snippets.push_back(testing_support::make_snippet("s1", "sig"));
                  })
                  .ok());
  EXPECT_EQ(call("sync_get_status")["pendingChanges"], 1);
  const json synced = call("sync_now");
  EXPECT_EQ(synced["success"], true) << synced;
  EXPECT_EQ(synced["uploaded"], 1);
  EXPECT_TRUE(cloud.file("user-ann", "snippets.json"));
  EXPECT_EQ(f.app->event_names().back(), "sync-progress");
  const json status = call("sync_get_status");
  EXPECT_EQ(status["pendingChanges"], 0);
  EXPECT_TRUE(status["lastSync"].is_string());

  // Zero is accepted as an interval and reported back unchanged, not replaced by a default.
  EXPECT_EQ(call("sync_set_interval", {{"seconds", 0}}), json(nullptr));
  EXPECT_EQ(call("sync_get_status")["syncIntervalSecs"], 0);
  EXPECT_EQ(call("sync_set_enabled", {{"enabled", false}}), json(nullptr));
  // A disabled sync is still a successful command: the reason stands in the errors list of a
  // normal reply, unlike the error reply before sign-in.
  EXPECT_EQ(call("sync_now"), (json{{"success", false},
                                    {"uploaded", 0},
                                    {"downloaded", 0},
                                    {"conflictsResolved", 0},
                                    {"errors", {"Sync is disabled"}},
                                    {"notices", json::array()}}));
  EXPECT_EQ(call("sync_set_enabled", {{"enabled", true}}), json(nullptr));

  (void)cloud.open_session("user-ann", "another-device", std::string("laptop"));
  // The session opened directly at the cloud plays a second device, which makes two in the list.
  const json sessions = call("auth_list_sessions");
  ASSERT_EQ(sessions.size(), 2u);
  // Adding the two flags, 1 + 0 or 0 + 1, proves that exactly one is current without relying on
  // the list's order.
  EXPECT_EQ(sessions[0]["is_current"].get<bool>() + sessions[1]["is_current"].get<bool>(), 1);
  EXPECT_EQ(call("auth_clear_other_sessions"), json(nullptr));
  EXPECT_EQ(call("auth_list_sessions").size(), 1u);
  EXPECT_EQ(call("auth_verify"), json(true));

  EXPECT_EQ(call("auth_logout"), json(nullptr));
  EXPECT_EQ(call("auth_check")["authenticated"], false);
  EXPECT_FALSE(std::filesystem::exists(f.files.file("auth.dat")));
  // Without a session, verify answers false as a normal reply, while listing the sessions is an
  // error.
  EXPECT_EQ(call("auth_verify"), json(false));
  EXPECT_EQ(error("auth_list_sessions"), "Not logged in");
  // The queued loop needs a turn to end before the count can fall to zero.
  loops.run_all();
  EXPECT_EQ(engine->running_loops(), 0);
}

TEST_F(AccountSyncCommandTest, TheServicesFaultsReachThePageAsTexts) {
  // The fault is used up by one request, so each following call meets a working service or the
  // next injected fault.
  cloud.inject(FakeCloud::Target::function("auth-login"),
               FakeCloud::Fault::reply(500, "upstream down").only(1));
  EXPECT_EQ(error("auth_login", {{"email", kEmail}, {"password", kPassword}}),
            "Server error (500 Internal Server Error): upstream down");
  cloud.inject(FakeCloud::Target::function("auth-login"), FakeCloud::Fault::dropped().only(1));
  // Only the start of the text is compared, because rfind from position 0 matches nothing but a
  // prefix.
  EXPECT_EQ(error("auth_login", {{"email", kEmail}, {"password", kPassword}})
                .rfind("Failed to parse response: ", 0),
            0u);
  EXPECT_EQ(error("auth_login", {{"email", kEmail}}),
            "invalid args `password` for command `auth_login`: command auth_login missing "
            "required key password");
  // A normal sign-in works right after the faults, so the failed attempts left nothing that blocks
  // it.
  EXPECT_EQ(sign_in()["success"], true);
  first_pass.run_all();
  cloud.inject(FakeCloud::Target::function("auth-sessions"),
               FakeCloud::Fault::reply(503, "busy").only(1));
  EXPECT_EQ(error("auth_list_sessions"), "Server error: 503 Service Unavailable");
}

// Runs the dispatcher's task commands on `tasks` while every storage request
// of a pass waits at the cloud: answers whether auth_list_sessions, called
// after `passes` sync_now calls, answered before the cloud let them go.
class StuckPassTest : public AccountSyncCommandTest {
 protected:
  bool sessions_answer_behind_stuck_passes(core::Executor& tasks, int passes) {
    EXPECT_EQ(sign_in()["success"], true);
    first_pass.run_all();
    // A second dispatcher over the same context, so that only the executor under test differs. The
    // handler set below refers to this local object and must be replaced before the function
    // returns.
    Dispatcher dispatcher(f.context, tasks);
    add_all_commands(dispatcher);
    f.app->set_command_handler([&](shell::CommandCall& c) { return dispatcher.handle(c); });
    // Each pass stops at its storage check and keeps the thread it runs on until the cloud
    // releases it.
    cloud.inject(FakeCloud::Target::storage("check"), FakeCloud::Fault::held(FakeCloud::Fault{}));
    std::vector<std::shared_ptr<shell::sim::RecordedReply>> stuck;
    for (int i = 0; i < passes; ++i) stuck.push_back(f.invoke("sync_now"));
    auto sessions = f.invoke("auth_list_sessions");
    bool answered = false;
    // Shorter than the pass's connectivity check may wait.
    for (int i = 0; i < 200 && !answered; ++i) {
      std::this_thread::sleep_for(10ms);
      // Replies are delivered by posted work, so the wait has to run it between sleeps or no
      // answer would ever be seen.
      f.app->run_posted();
      answered = sessions->answered();
    }
    // The fault is removed before the release, so that requests sent afterwards are not held
    // again.
    cloud.clear_faults();
    cloud.release();
    // Up to about ten seconds for all replies, since the tasks may still use the local dispatcher.
    for (int i = 0; i < 1000; ++i) {
      f.app->run_posted();
      bool all = sessions->answered();
      for (const auto& reply : stuck) all = all && reply->answered();
      if (all) break;
      std::this_thread::sleep_for(10ms);
    }
    for (const auto& reply : stuck) EXPECT_TRUE(reply->answered());
    EXPECT_TRUE(sessions->answered());
    // Puts the fixture's dispatcher back before the local one goes out of scope.
    f.app->set_command_handler([&](shell::CommandCall& c) { return f.dispatcher.handle(c); });
    return answered;
  }
};

// Four passes take all four threads, so the session list, the fifth task, waits until the cloud
// lets go.
TEST_F(StuckPassTest, APoolOfFourIsStarvedByFourStuckPasses) {
  core::ThreadPool pool(4);
  EXPECT_FALSE(sessions_answer_behind_stuck_passes(pool, 4));
}

// With a thread for each task, the same four passes leave the fifth command free to answer.
TEST_F(StuckPassTest, AThreadPerTaskCommandIsNotHeldUp) {
  core::ThreadExecutor threads;
  EXPECT_TRUE(sessions_answer_behind_stuck_passes(threads, 4));
}

}  // namespace
}  // namespace quillet::commands
