// The storage client against a service that echoes the request in its
// failures: the session token stays out of the errors and the log.
#include "sync/sync_api_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/log.h"
#include "support/local_server.h"

namespace quillet::testing_support {
namespace {

// One handler plays the whole service: a check gets 401, which must read as an invalid session,
// and the other actions get 500, whose body ends up in the error text.
TEST(SyncApiClient, AFailureThatEchoesTheSessionTokenDoesNotCarryIt) {
  constexpr std::string_view token = "the-session-token";
  httplib::Server server;
  route_every_request(server, [](const httplib::Request& req, httplib::Response& res) {
    res.status = req.get_param_value("action") == "check" ? 401 : 500;
    // The token is echoed twice, so replacing just its first occurrence would fail the test.
    const std::string echoed = req.get_header_value("x-session-token");
    res.set_content("bad token " + echoed + " (" + echoed + ")", "text/plain");
  });
  LocalServer local(server);
  account::CloudSettings cloud;
  cloud.base_url = local.url();
  auto client = sync::SyncApiClient::create(cloud, "u", crypto::SecretBytes::from_text(token), {});
  ASSERT_TRUE(client);

  core::LogCapture log;
  EXPECT_EQ(client->check_connectivity(), sync::ConnectivityStatus::SessionInvalid);
  const auto downloaded = client->download_file("snippets.json");
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error().text(),
            "Download failed (500 Internal Server Error): bad token [session token] "
            "([session token])");
  // Uploads and deletions build errors of their own, so they are checked besides the download.
  const std::vector<core::Status> failures = {client->upload_file("a", "{}", "application/json"),
                                              client->delete_file("a")};
  for (const core::Status& failure : failures) {
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error().text().find(token), std::string::npos) << failure.error().text();
  }
  for (const std::string& line : log.err_lines()) {
    EXPECT_EQ(line.find(token), std::string::npos) << line;
  }
}

// The reply is 192 + 17 + 100 = 309 bytes. With the excerpt ending 8 bytes into the token, cutting
// first and replacing afterwards would leave "the-sess", which no search for the whole token
// finds. The replacement therefore has to come before the cut.
TEST(SyncApiClient, NoPieceOfTheTokenSurvivesTheCutOfALongReply) {
  constexpr std::string_view token = "the-session-token";
  httplib::Server server;
  route_every_request(server, [](const httplib::Request& req, httplib::Response& res) {
    res.status = 500;
    // The token starts 8 bytes before the end of the quoted excerpt.
    res.set_content(
        std::string(192, 'x') + req.get_header_value("x-session-token") + std::string(100, 'y'),
        "text/plain");
  });
  LocalServer local(server);
  account::CloudSettings cloud;
  cloud.base_url = local.url();
  auto client = sync::SyncApiClient::create(cloud, "u", crypto::SecretBytes::from_text(token), {});
  ASSERT_TRUE(client);
  const auto downloaded = client->download_file("snippets.json");
  ASSERT_FALSE(downloaded);
  // Searching for "the-" catches any leftover beginning of the token of four characters or more,
  // where a search for the full token would pass.
  EXPECT_EQ(downloaded.error().text().find(token.substr(0, 4)), std::string::npos)
      << downloaded.error().text();
}

}  // namespace
}  // namespace quillet::testing_support
