/*
 * Covers what happens to a login after sign-in: auth_verify asks the service whether the session
 * still holds, and auth_logout ends it. The verify tests begin signed in and sort outcomes into
 * valid, which refreshes last_verified, invalid, which signs the device out, and undecided, which
 * is an error and leaves the login alone. The logout tests follow the order of last sync, stop,
 * request and forgetting, and show which failures may interrupt it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "auth/support/account_fixture.h"

namespace quillet::account {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeCloud;

class VerifyTest : public testing_support::AccountTest {
 protected:
  void SetUp() override {
    sign_in_ann();
    token = cloud.sessions().at(0).token;
    // Moves the time from 09:00 to 11:00, so a refreshed last_verified can be told from the one
    // written at sign-in.
    clock.advance(std::chrono::hours(2));
  }
  core::Result<bool> verify() { return note(account->auth_verify()); }
  // Both copies must be gone; a leftover auth.dat would bring the login back at the next start.
  bool signed_out() { return !login.current_user_id() && !exists("auth.dat"); }
  bool untouched() {
    auto stored = stored_login();
    return login.current_user_id() == "user-ann" && stored &&
           stored->last_verified == "2026-03-14T09:00:00.250+00:00";
  }

  std::string token;
};

TEST_F(VerifyTest, WithoutALoginTheAnswerIsFalseAndNothingIsSent) {
  ASSERT_TRUE(account->auth_logout());
  // Counted after the logout, which sends a request of its own.
  const auto sent = cloud.calls().size();
  auto valid = verify();
  ASSERT_TRUE(valid);
  EXPECT_FALSE(*valid);
  EXPECT_EQ(cloud.calls().size(), sent);
}

TEST_F(VerifyTest, AValidSessionRefreshesLastVerified) {
  auto valid = verify();
  ASSERT_TRUE(valid) << valid.error().text();
  EXPECT_TRUE(*valid);
  const auto call = cloud.calls_of("auth-verify").at(0);
  EXPECT_EQ(call.body, R"({"session_token":")" + token + R"(","device_fingerprint":")" +
                           auth::device_fingerprint(identity) + R"("})");
  ASSERT_TRUE(stored_login());
  EXPECT_EQ(stored_login()->last_verified, "2026-03-14T11:00:00.250+00:00");
}

TEST_F(VerifyTest, AnInvalidSessionSignsTheDeviceOut) {
  cloud.end_session(token);
  auto valid = verify();
  ASSERT_TRUE(valid);
  EXPECT_FALSE(*valid);
  EXPECT_TRUE(logged("[Auth] Session invalid, forcing logout"));
  EXPECT_TRUE(signed_out());
  // The id stays after a forced sign-out, so the same account can sign in again without losing
  // local data.
  EXPECT_EQ(read("last_user_id.txt"), "user-ann");
  // The newest event is still the run from sign-in, so this path records no stop, unlike
  // auth_logout.
  EXPECT_EQ(sync.events().back(), "run");
}

TEST_F(VerifyTest, StatusAndBodyDecideTogether) {
  // An empty answer stands for an error, and then the text is the start of its message; otherwise
  // it is a log line. The 404 body has valid as a string, so it is no verdict and the status
  // decides, which for 404 is an error and not a sign-out.
  const struct {
    int status;
    std::string body;
    std::optional<bool> answer;
    std::string text_or_line;
  } cases[] = {
      // A body that reads as a verdict decides, whatever the status.
      {401, R"({"valid":false})", false, "[Auth] Session invalid, forcing logout"},
      {500, R"({"valid":true,"message":null})", true, ""},
      {401, "", false, "[Auth] Auth error (401 Unauthorized), forcing logout"},
      {403, "no", false, "[Auth] Auth error (403 Forbidden), forcing logout"},
      {500, "oops", std::nullopt, "Server error: 500 Internal Server Error"},
      {404, R"({"valid":"yes"})", std::nullopt, "Server error: 404 Not Found"},
      {200, "oops", std::nullopt, "Failed to parse response: "},
      {200, R"({"message":"m"})", std::nullopt, "Failed to parse response: missing field `valid`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Rows that end in a sign-out leave no login for the next one, so it is renewed first.
    if (signed_out()) sign_in_ann();
    const std::string before = stored_login()->last_verified;
    // Without this step a refreshed time could equal the old one, and the checks could not tell
    // the outcomes apart.
    clock.advance(std::chrono::hours(1));
    cloud.inject(FakeCloud::Target::function("auth-verify"),
                 FakeCloud::Fault::reply(c.status, c.body));
    auto valid = verify();
    if (!c.answer) {
      ASSERT_FALSE(valid);
      EXPECT_TRUE(valid.error().text().starts_with(c.text_or_line)) << valid.error().text();
      EXPECT_EQ(login.current_user_id(), "user-ann");
      EXPECT_EQ(stored_login()->last_verified, before);
    } else if (*c.answer) {
      ASSERT_TRUE(valid) << valid.error().text();
      EXPECT_TRUE(*valid);
      EXPECT_EQ(stored_login()->last_verified, core::to_rfc3339(clock.utc_now()));
    } else {
      ASSERT_TRUE(valid) << valid.error().text();
      EXPECT_FALSE(*valid);
      EXPECT_TRUE(logged(c.text_or_line));
      EXPECT_TRUE(signed_out());
    }
  }
}

TEST_F(VerifyTest, NoNetworkLeavesTheLoginAsItWas) {
  // The limit of 300 ms runs out well before the reply delayed by 2 s, so the request times out.
  // Being offline must not cost the user the login.
  set_account_timeout(300ms);
  cloud.inject(FakeCloud::Target::function("auth-verify"), FakeCloud::Fault::delayed(2s));
  auto valid = verify();
  ASSERT_FALSE(valid);
  EXPECT_EQ(valid.error().text(), "Network unavailable");
  EXPECT_TRUE(untouched());
}

TEST_F(VerifyTest, AStaleVerdictDoesNotSignOutALaterLogin) {
  // The reply is held back until release is called, which leaves the verification waiting while
  // the second login completes.
  cloud.inject(FakeCloud::Target::function("auth-verify"),
               FakeCloud::Fault::held(FakeCloud::Fault::reply(401, R"({"valid":false})")));
  std::optional<core::Result<bool>> valid;
  // The result is written by this thread and read only after the join, so it needs no lock.
  std::thread verifying([&] { valid = account->auth_verify(); });
  while (cloud.calls_of("auth-verify").empty()) std::this_thread::sleep_for(1ms);
  // While the verdict on the old session is on its way, the user signs in
  // again and gets a new session.
  auto again = sign_in(kAnnEmail, kAnnPassword);
  cloud.release();
  verifying.join();
  ASSERT_TRUE(again && again->success);
  ASSERT_TRUE(valid && *valid);
  // The caller still gets the verdict on the session it asked about, but the sign-out applies only
  // if that session is still the current one.
  EXPECT_FALSE(**valid);
  EXPECT_EQ(login.current_session_token()->text(), cloud.sessions().back().token);
  EXPECT_TRUE(exists("auth.dat"));
}

class LogoutTest : public testing_support::AccountTest {};

TEST_F(LogoutTest, SyncsStopsTellsTheServiceAndForgetsTheLogin) {
  sign_in_ann();
  const std::string token = cloud.sessions().at(0).token;
  ASSERT_TRUE(note(account->auth_logout()));
  // The first start and run belong to sign-in. Logout adds a last run, to send pending changes,
  // and only then the stop.
  EXPECT_EQ(sync.events(),
            (std::vector<std::string>{"start user-ann " + auth::device_fingerprint(identity), "run",
                                      "run", "stop"}));
  const auto call = cloud.calls_of("auth-logout").at(0);
  EXPECT_EQ(call.body, R"({"session_token":")" + token + R"(","device_fingerprint":")" +
                           auth::device_fingerprint(identity) + R"("})");
  EXPECT_TRUE(cloud.sessions().empty());
  EXPECT_FALSE(login.current_user_id());
  EXPECT_FALSE(exists("auth.dat"));
  EXPECT_EQ(read("last_user_id.txt"), "user-ann");
}

TEST_F(LogoutTest, WithoutALoginNothingHappens) {
  sign_in_ann();
  // Clears memory but not auth.dat. Logout goes by the login in memory, so it finds nobody signed
  // in and leaves the file.
  login.clear_auth_state();
  const auto events = sync.events();
  ASSERT_TRUE(note(account->auth_logout()));
  EXPECT_EQ(sync.events(), events);
  EXPECT_TRUE(cloud.calls_of("auth-logout").empty());
  EXPECT_TRUE(exists("auth.dat"));
}

TEST_F(LogoutTest, AFailedLastSyncAndAnUnreachableServiceStillSignOut) {
  sign_in_ann();
  sync.run_error = "Sync not initialized";
  // Builds a new account object, but the login lives outside it in the fixture and is still held.
  set_account_timeout(300ms);
  cloud.inject(FakeCloud::Target::function("auth-logout"), FakeCloud::Fault::delayed(2s));
  ASSERT_TRUE(note(account->auth_logout()));
  EXPECT_TRUE(logged("[Auth] Sync before logout failed: Sync not initialized"));
  EXPECT_FALSE(login.current_user_id());
  EXPECT_FALSE(exists("auth.dat"));
}

TEST_F(LogoutTest, AClientThatCannotBeBuiltKeepsTheLoginButStopsSync) {
  sign_in_ann();
  proxy = "gopher://proxy.example";
  auto result = note(account->auth_logout());
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().text().starts_with("Invalid proxy URL: "));
  // Sync is stopped before the HTTP client is built, so the failure comes too late to keep sync
  // running but early enough to keep the login.
  EXPECT_EQ(sync.events().back(), "stop");
  EXPECT_EQ(login.current_user_id(), "user-ann");
  EXPECT_TRUE(exists("auth.dat"));
}

}  // namespace
}  // namespace quillet::account
