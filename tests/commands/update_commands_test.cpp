// The update check: the version comparison table, and the command through the
// dispatcher against a local manifest server, directly and through a
// recording proxy (whose user name and password stay out of the log line).
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/app_version.h"
#include "commands/command_families.h"
#include "commands/support/command_fixture.h"
#include "commands/update_check.h"
#include "core/log.h"
#include "support/local_server.h"
#include "support/recording_proxy.h"

namespace quillet::commands {
namespace {

using nlohmann::json;
using testing_support::CommandFixture;

TEST(VersionCompareTest, FirstThreeNumbersDecide) {
  struct Case {
    std::string_view offered;
    bool newer;
  };
  for (const Case& c :
       {Case{"0.3.5", true}, Case{"0.3.4", false}, Case{"0.3.3", false}, Case{"0.2.9", false},
        Case{"1.0", true}, Case{"0.3.4.1", false}, Case{"v0.3.5", true}, Case{"0.4.0-beta", true},
        Case{"beta", false}, Case{"+0.+3.+5", true}, Case{"0.3.99999999999", false}}) {
    SCOPED_TRACE(c.offered);
    EXPECT_EQ(is_newer_version(c.offered, "0.3.4"), c.newer);
  }
  // A piece that is not a number is dropped, not read as zero: "v0" vanishes and the numbers
  // behind it move forward. The empty piece in "1..2" goes the same way.
  EXPECT_EQ(version_numbers("v0.3.5"), (std::vector<std::uint32_t>{3, 5}));
  EXPECT_EQ(version_numbers("1..2"), (std::vector<std::uint32_t>{1, 2}));
}

class UpdateCommandTest : public ::testing::Test {
 protected:
  UpdateCommandTest() {
    server_.Get("/storage/v1/object/public/updates/latest.json",
                [this](const httplib::Request&, httplib::Response& res) {
                  // The server answers on a thread of its own while the test sets the next reply,
                  // so status and body are read and written under one lock.
                  std::lock_guard hold(mutex_);
                  res.status = status_;
                  res.set_content(body_, "application/json");
                });
  }

  void serve(int status, std::string body) {
    std::lock_guard hold(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  std::string manifest_url() const { return update_manifest_url(local_.url()); }

  // The command's answer: its JSON reply, or its error text as a string.
  json check(std::optional<std::string> proxy = std::nullopt) {
    return check_at(manifest_url(), std::move(proxy));
  }
  // Each check gets a fresh fixture, so nothing carries over from one call to the next. Success is
  // not tested here: a version and an error text both arrive as JSON strings, and the caller tells
  // them apart by the exact text.
  json check_at(const std::string& url, std::optional<std::string> proxy = std::nullopt) {
    CommandFixture f;
    add_update_commands(f.dispatcher, UpdateCheckSource{url, [proxy] { return proxy; }});
    auto reply = f.invoke("check_update_with_proxy");
    // The check runs as a queued task and its answer is posted to the main loop; before this call
    // there is no reply to parse.
    f.finish_tasks();
    return json::parse(reply->json());
  }

  httplib::Server server_;
  testing_support::LocalServer local_{server_};
  std::mutex mutex_;
  int status_ = 200;
  std::string body_;
};

TEST_F(UpdateCommandTest, AnswersANewerVersionAsReceivedAndNullOtherwise) {
  serve(200, R"({"version":"v0.3.5","platforms":{}})");
  EXPECT_EQ(check(), "v0.3.5");
  // The running version is not newer than itself, so the answer is null.
  serve(200, json{{"version", std::string(app_version())}}.dump());
  EXPECT_EQ(check(), json(nullptr));
  // A manifest may also be an array, whose first element is taken as the version.
  serve(200, json::array({"999.1"}).dump());
  EXPECT_EQ(check(), "999.1");
}

TEST_F(UpdateCommandTest, Failures) {
  serve(404, "gone");
  EXPECT_EQ(check(), "Update check failed with status: 404 Not Found");
  serve(200, R"({"notes":"x"})");
  EXPECT_EQ(check().get<std::string>().rfind("Failed to parse update manifest: ", 0), 0u);
  serve(200, "not json");
  EXPECT_EQ(check().get<std::string>().rfind("Failed to parse update manifest: ", 0), 0u);
  // A manifest is a few hundred bytes: a huge one is not read on.
  serve(200, R"({"version":"9.9.9","notes":")" + std::string(2u << 20, 'x') + R"("})");
  // The body holds 2097152 x's, twice the limit. It would be valid JSON with a newer version, so
  // the error comes from its size alone.
  EXPECT_EQ(check(), "Failed to fetch update manifest: the manifest is larger than 1048576 bytes");
  // The huge manifest is still being served, so this error shows that the proxy address is judged
  // before any download.
  EXPECT_EQ(check("ftp://proxy.example"), "Invalid proxy URL: unsupported proxy scheme `ftp`");
  // Comes last because no later check could reach the server. Only the start of the message is
  // compared, since the rest depends on the failed connection.
  server_.stop();
  EXPECT_EQ(check().get<std::string>().rfind("Failed to fetch update manifest: ", 0), 0u);
}

TEST_F(UpdateCommandTest, WithoutAServiceAddressNothingIsAskedAndTheAnswerSaysWhy) {
  EXPECT_EQ(update_manifest_url(""), "");
  testing_support::RecordingProxy proxy;
  // A working proxy is set as well, so its empty request list shows that nothing was sent that way
  // either.
  EXPECT_EQ(check_at(update_manifest_url(""), "http://" + proxy.host_port()), kNoUpdateAddress);
  EXPECT_TRUE(proxy.requests().empty());
}

TEST_F(UpdateCommandTest, GoesThroughTheProxyWhenOneIsSetAndNamesNoCredentials) {
  serve(200, R"({"version":"999.0.0"})");
  testing_support::RecordingProxy proxy;
  const std::string with_credentials = "http://user:secret@" + proxy.host_port();
  core::LogCapture log;
  EXPECT_EQ(check(with_credentials), "999.0.0");
  // A proxy receives the full address in the request line, not just the path.
  EXPECT_EQ(proxy.requests(), std::vector<std::string>{"GET " + manifest_url()});
  EXPECT_EQ(log.err_lines(),
            std::vector<std::string>{"[Update] Using proxy: http://" + proxy.host_port()});

  // Without a proxy the answer is the same, and both counts stay at one: the direct check neither
  // reaches the proxy nor logs a line.
  EXPECT_EQ(check(), "999.0.0");
  EXPECT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(log.err_lines().size(), 1u);
}

TEST_F(UpdateCommandTest, TheProxyLineEscapesALineBreakInTheStoredAddress) {
  core::LogCapture log;
  (void)check("http://proxy.example\n[Update] Update installed");
  // In the raw string \n is a backslash and an n. A real line break would split the entry in two,
  // and the second half would read like a message of its own.
  EXPECT_EQ(log.err_lines(),
            std::vector<std::string>{
                R"([Update] Using proxy: http://proxy.example\n[Update] Update installed)"});
}

}  // namespace
}  // namespace quillet::commands
