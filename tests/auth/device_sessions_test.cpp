/*
 * Lists an account's device sessions and ends the others through a fake cloud service that records
 * requests and can be told to misbehave. Tests sign in first, except where the missing login is
 * the point, then compare the results with the error texts, the recorded request bodies or the
 * sessions left in the cloud. Both operations go to the same auth-sessions function and differ in
 * the action they send.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

#include "auth/support/account_fixture.h"
#include "support/local_server.h"

namespace quillet::account {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeCloud;

class DeviceSessionsTest : public testing_support::AccountTest {};

TEST_F(DeviceSessionsTest, WithoutALoginNothingIsSent) {
  auto listed = note(account->auth_list_sessions());
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().text(), "Not logged in");
  auto cleared = note(account->auth_clear_other_sessions());
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error().text(), "Not logged in");
  // The login is checked before the network is used, so the refusal leaves no recorded call.
  EXPECT_TRUE(cloud.calls().empty());
}

TEST_F(DeviceSessionsTest, ListsTheAccountsDevicesAndEndsTheOthers) {
  cloud.open_session("user-ann", "laptop-fingerprint", "laptop");
  cloud.open_session("user-ann", "phone-fingerprint");
  // A second account's session, there to show that listing and clearing stay within Ann's account.
  cloud.open_session("user-bob", "bob-fingerprint", "bob's");
  sign_in_ann();

  auto listed = note(account->auth_list_sessions());
  ASSERT_TRUE(listed) << listed.error().text();
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].device_name, "laptop");
  EXPECT_FALSE((*listed)[0].is_current);
  // The phone was opened without a name, which arrives as no value and not as an empty string.
  EXPECT_EQ((*listed)[1].device_name, std::nullopt);
  EXPECT_EQ((*listed)[2].device_fingerprint, auth::device_fingerprint(identity));
  EXPECT_EQ((*listed)[2].device_name, "desk-1");
  EXPECT_TRUE((*listed)[2].is_current);
  // The leading comma shows that other fields come before the action, which is last in the body.
  EXPECT_TRUE(cloud.calls_of("auth-sessions")[0].body.ends_with(R"(,"action":"list"})"));

  ASSERT_TRUE(note(account->auth_clear_other_sessions()));
  EXPECT_TRUE(cloud.calls_of("auth-sessions")[1].body.ends_with(R"(,"action":"clear_others"})"));
  listed = note(account->auth_list_sessions());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_TRUE((*listed)[0].is_current);
  // Four sessions existed: laptop, phone, this device and Bob's. Ending Ann's other two leaves
  // this device and Bob's.
  EXPECT_EQ(cloud.sessions().size(), 2u);
}

TEST_F(DeviceSessionsTest, RepliesAndTheirTexts) {
  sign_in_ann();
  // The status is judged before the body: 403 fails although its body claims success. A dropped
  // connection is reported as a parse failure, a reply that takes too long as a network error.
  // Clearing fails on the incomplete session entry too, so it parses the same reply form as
  // listing.
  const testing_support::FaultCase cases[] = {
      {FakeCloud::Fault::reply(403, R"({"success":true})"), "Server error: 403 Forbidden"},
      {FakeCloud::Fault::reply(500, "boom"), "Server error: 500 Internal Server Error"},
      {FakeCloud::Fault::reply(200, R"({"success":false})"), "Unknown error"},
      {FakeCloud::Fault::reply(200, R"({"success":false,"message":"Session expired"})"),
       "Session expired"},
      {FakeCloud::Fault::reply(200, "garbage"), "Failed to parse response: ", true},
      {FakeCloud::Fault::reply(200, R"({"success":true,"sessions":[{"id":"x"}]})"),
       "Failed to parse response: missing field `device_fingerprint`"},
      {FakeCloud::Fault::dropped(), "Failed to parse response: ", true},
      {FakeCloud::Fault::delayed(2s), "Network error: ", true},
  };
  for (const auto& c : cases) {
    // One injected fault answers both calls below.
    inject_case("auth-sessions", c);
    auto listed = note(account->auth_list_sessions());
    ASSERT_FALSE(listed) << c.text;
    expect_text(listed.error().text(), c);
    auto cleared = note(account->auth_clear_other_sessions());
    ASSERT_FALSE(cleared);
    expect_text(cleared.error().text(), c);
  }
  // None of these failures ends the local login, not even the 403 or "Session expired".
  EXPECT_EQ(login.current_user_id(), "user-ann");
}

TEST_F(DeviceSessionsTest, ARedirectIsNotFollowedSoTheTokenStaysHome) {
  httplib::Server elsewhere;
  // Atomic because the server runs its handler on another thread than the test.
  std::atomic<int> hits{0};
  elsewhere.Post(".*", [&](const httplib::Request&, httplib::Response&) { ++hits; });
  testing_support::LocalServer other(elsewhere);
  sign_in_ann();
  // A 307 asks the client to repeat the same method and body at the new address, so following it
  // would post the session token to the other server.
  auto moved = FakeCloud::Fault::reply(307);
  moved.headers = {{"Location", other.url() + "/functions/v1/auth-sessions"}};
  cloud.inject(FakeCloud::Target::function("auth-sessions"), moved);
  auto listed = note(account->auth_list_sessions());
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().text(), "Server error: 307 Temporary Redirect");
  EXPECT_EQ(hits, 0);
}

TEST_F(DeviceSessionsTest, ASuccessWithoutSessionsIsAnEmptyList) {
  sign_in_ann();
  // A missing list and a null one are treated alike; neither is a parse error.
  for (const char* body : {R"({"success":true})", R"({"success":true,"sessions":null})"}) {
    cloud.inject(FakeCloud::Target::function("auth-sessions"), FakeCloud::Fault::reply(200, body));
    auto listed = note(account->auth_list_sessions());
    ASSERT_TRUE(listed) << listed.error().text();
    EXPECT_TRUE(listed->empty());
  }
  cloud.inject(
      FakeCloud::Target::function("auth-sessions"),
      FakeCloud::Fault::reply(200, R"({"success":true,"message":"ignored","sessions":[]})"));
  // The message counts only when success is false; here it must not turn the reply into an error.
  EXPECT_TRUE(note(account->auth_clear_other_sessions()));
}

TEST_F(DeviceSessionsTest, TheListHasItsJsonFormForThePages) {
  const DeviceSession session{
      "s1", "fp", std::nullopt, "2026-01-01T00:00:00Z", "2025-12-01T00:00:00Z", true};
  // An absent device name is written as null and not left out, so the pages find the same keys in
  // each entry.
  EXPECT_EQ(*core::to_compact(core::write_record(std::vector<DeviceSession>{session})),
            R"([{"id":"s1","device_fingerprint":"fp","device_name":null,)"
            R"("last_verified":"2026-01-01T00:00:00Z","created_at":"2025-12-01T00:00:00Z",)"
            R"("is_current":true}])");
}

}  // namespace
}  // namespace quillet::account
