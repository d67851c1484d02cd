/*
 * Talks to a FakeCloud over HTTP and checks both its answers to storage calls and the violations
 * it notes. The fixture opens a session for user-1, and send builds each request from the current
 * token, so a test changes identity by replacing the token or by passing another user or key.
 * Stored files are reached from both ends, through requests and directly through put_file and
 * file. A fault has to be injected before the request that is to meet it.
 */
#include "support/fake_cloud.h"

#include <gtest/gtest.h>

#include "core/http/http_client.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;

// The storage side of the fake, spoken to by hand; the account side is
// exercised by the account tests.
class FakeCloudStorageTest : public ::testing::Test {
 protected:
  FakeCloudStorageTest() {
    cloud.add_user("user-1", "ann@example.com", "pw");
    token = cloud.open_session("user-1", "fp-1");
  }

  // The query is pasted into the URL as it stands, so callers do the percent-encoding and can also
  // send odd encodings on purpose. The key goes out twice, as apikey and as bearer token, so one
  // argument changes both. The body is sent with POST only and ignored for other methods.
  core::Result<http::Response> send(http::Method method, std::string query,
                                    std::string_view body = {}, std::string user = "user-1",
                                    std::string key = std::string(FakeCloud::kAnonKey),
                                    std::chrono::milliseconds timeout = 5s) {
    http::Request request;
    request.method = method;
    request.url = cloud.base_url() + "/functions/v1/sync-storage?" + query;
    request.headers = {http::header("apikey", key), http::header("Authorization", "Bearer " + key),
                       http::header("x-session-token", token), http::header("x-user-id", user)};
    if (method == http::Method::post) {
      request.headers.push_back(http::header("Content-Type", "application/json"));
      request.body = crypto::SecretBytes::from_text(body);
    }
    request.timeout = timeout;
    return client.send(request);
  }

  // Declared before the client, so it is destroyed after it.
  FakeCloud cloud;
  std::string token;
  http::Client client = std::move(*http::Client::create({}));
};

TEST_F(FakeCloudStorageTest, FilesGoUpComeDownAndGo) {
  auto check = send(http::Method::get, "action=check&path=");
  ASSERT_TRUE(check);
  EXPECT_EQ(check->status, 200);
  EXPECT_EQ(check->body.text(), R"({"online":true,"userId":"user-1"})");

  // %20 is a blank, %2F a slash and %C3%A9 the two UTF-8 bytes of one letter: the file must be
  // stored under the decoded name, which the next check reads without going through HTTP.
  auto up = send(http::Method::post, "action=upload&path=a%20b%2Fc%C3%A9.json", R"({"x":1})");
  ASSERT_TRUE(up);
  EXPECT_EQ(up->status, 200);
  EXPECT_EQ(cloud.file("user-1", "a b/c\xc3\xa9.json"), R"({"x":1})");

  auto down = send(http::Method::get, "action=download&path=a%20b%2Fc%C3%A9.json");
  ASSERT_TRUE(down);
  EXPECT_EQ(down->body.text(), R"({"x":1})");

  EXPECT_EQ(send(http::Method::delete_, "action=delete&path=a%20b%2Fc%C3%A9.json")->status, 200);
  auto gone = send(http::Method::get, "action=download&path=a%20b%2Fc%C3%A9.json");
  EXPECT_EQ(gone->status, 404);
  // Deleting a file that is already gone answers 404, and the check below shows that a 404 is not
  // a violation.
  EXPECT_EQ(send(http::Method::delete_, "action=delete&path=a%20b%2Fc%C3%A9.json")->status, 404);
  EXPECT_TRUE(cloud.violations().empty());
}

TEST_F(FakeCloudStorageTest, SessionAndUserAreChecked) {
  // An ended session is an ordinary answer, 401, and leaves no violation.
  cloud.end_session(token);
  EXPECT_EQ(send(http::Method::get, "action=check&path=")->status, 401);
  EXPECT_TRUE(cloud.violations().empty());

  // With a live session again, naming a user other than its owner is a breach: 403, and it is
  // noted.
  token = cloud.open_session("user-1", "fp-1");
  EXPECT_EQ(send(http::Method::get, "action=check&path=", {}, "user-2")->status, 403);
  EXPECT_EQ(cloud.violations().size(), 1u);
}

// Each case departs from the accepted form in one place: another key, a bare plus in the path,
// lower-case escapes (%c3 where the upload test sends %C3), POST for a download, and the action
// "list".
TEST_F(FakeCloudStorageTest, ProtocolBreachesAreRefusedAndNoted) {
  const struct {
    http::Method method;
    const char* query;
    const char* key;
  } cases[] = {
      {http::Method::get, "action=check&path=", "other-key"},
      {http::Method::get, "action=download&path=a+b.json", FakeCloud::kAnonKey.data()},
      {http::Method::get, "action=download&path=%c3%a9.json", FakeCloud::kAnonKey.data()},
      {http::Method::post, "action=download&path=a.json", FakeCloud::kAnonKey.data()},
      {http::Method::get, "action=list&path=a.json", FakeCloud::kAnonKey.data()},
  };
  // Violations pile up in the one cloud, so the total must grow by exactly one with each case.
  std::size_t noted = 0;
  for (const auto& c : cases) {
    auto reply = send(c.method, c.query, "{}", "user-1", c.key);
    ASSERT_TRUE(reply);
    EXPECT_GE(reply->status, 400) << c.query;
    EXPECT_EQ(cloud.violations().size(), ++noted) << c.query;
  }
}

TEST_F(FakeCloudStorageTest, FaultsHitTheirTargetOnly) {
  cloud.put_file("user-1", "a.json", "A");
  cloud.put_file("user-1", "b.json", "B");
  // Limited to one hit: the first download of a.json fails, b.json in between is untouched, and
  // the second download of a.json gets the real content.
  cloud.inject(FakeCloud::Target::storage("download", "a.json"),
               FakeCloud::Fault::reply(500, "boom").only(1));
  auto a = send(http::Method::get, "action=download&path=a.json");
  EXPECT_EQ(a->status, 500);
  EXPECT_EQ(a->body.text(), "boom");
  EXPECT_EQ(send(http::Method::get, "action=download&path=b.json")->body.text(), "B");
  EXPECT_EQ(send(http::Method::get, "action=download&path=a.json")->body.text(), "A");

  cloud.inject(FakeCloud::Target::storage("check"), FakeCloud::Fault::dropped());
  // The response itself arrives, so send succeeds; the broken connection shows in body_error
  // alone.
  auto dropped = send(http::Method::get, "action=check&path=");
  ASSERT_TRUE(dropped);
  EXPECT_TRUE(dropped->body_error);

  // The answer is held back for 5 s but the client waits 300 ms, so send gives an error and no
  // response.
  cloud.inject(FakeCloud::Target::storage("check"), FakeCloud::Fault::delayed(5s));
  EXPECT_FALSE(send(http::Method::get, "action=check&path=", {}, "user-1",
                    std::string(FakeCloud::kAnonKey), 300ms));
}

TEST_F(FakeCloudStorageTest, DamagedAnswersLookComplete) {
  cloud.put_file("user-1", "a.json", R"({"a":1})");
  cloud.put_file("user-1", "b.json", R"({"b":2})");
  // The file has 7 bytes; 3 cut from the end leave the 4 bytes checked below. Status 200 without a
  // body_error means that the content alone shows the loss.
  cloud.inject(FakeCloud::Target::storage("download", "a.json"),
               FakeCloud::Fault::cut_short(3).only(1));
  auto cut = send(http::Method::get, "action=download&path=a.json");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->status, 200);
  EXPECT_FALSE(cut->body_error);
  EXPECT_EQ(cut->body.text(), R"({"a")");

  // The request for a.json gets the content of b.json once, then its own again.
  cloud.inject(FakeCloud::Target::storage("download", "a.json"),
               FakeCloud::Fault::foreign("b.json").only(1));
  EXPECT_EQ(send(http::Method::get, "action=download&path=a.json")->body.text(), R"({"b":2})");
  EXPECT_EQ(send(http::Method::get, "action=download&path=a.json")->body.text(), R"({"a":1})");

  cloud.put_v1_layout("user-1", {{"Work", {{"snippets.json", "W"}}}, {"Home", {}}});
  EXPECT_EQ(cloud.file("user-1", "Work/snippets.json"), "W");
  // The metadata is searched as text, so its spacing counts. Home holds no files and must be
  // listed all the same.
  const std::string metadata = *cloud.file("user-1", "sync_metadata.json");
  EXPECT_NE(metadata.find(R"("version": 1)"), std::string::npos) << metadata;
  EXPECT_NE(metadata.find(R"("Home": {)"), std::string::npos) << metadata;
}

}  // namespace
}  // namespace quillet::testing_support
