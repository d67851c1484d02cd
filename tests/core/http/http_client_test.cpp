#include "core/http/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "support/local_server.h"
#include "support/recording_proxy.h"
#include "support/temp_dir.h"
#include "support/tls_certificate.h"

namespace quillet::http {
namespace {

using namespace std::chrono_literals;
using testing_support::LocalServer;
using testing_support::RecordingProxy;

// What the server saw of the last request.
struct Seen {
  std::mutex mutex;
  int count = 0;
  std::string method;
  std::string body;
  httplib::Headers headers;
};

class HttpClientTest : public ::testing::Test {
 protected:
  HttpClientTest() {
    auto note = [this](const httplib::Request& req) {
      std::lock_guard lock(seen.mutex);
      ++seen.count;
      seen.method = req.method;
      seen.body = req.body;
      seen.headers = req.headers;
    };
    auto echo = [note](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.status = 200;
      res.set_content("echo:" + req.body, "text/plain");
    };
    server.Get("/echo", echo);
    server.Post("/echo", echo);
    server.Delete("/echo", echo);
    server.Get("/teapot", [note](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.status = 418;
      res.set_header("date", "Sun, 06 Nov 1994 08:49:37 GMT");
      res.set_content("short and stout", "text/plain");
    });
    server.Get("/slow", [this, note](const httplib::Request& req, httplib::Response& res) {
      note(req);
      std::unique_lock lock(release_mutex);
      release.wait_for(lock, 10s, [this] { return released; });
      res.set_content("late", "text/plain");
    });
    server.Get("/cut", [note](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.set_chunked_content_provider("text/plain",
                                       [](std::size_t, httplib::DataSink&) { return false; });
    });
    // 64 KiB with its length in the head, or in pieces of 1 KiB without one.
    server.Get("/large", [note](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.set_content(std::string(64 << 10, 'x'), "text/plain");
    });
    server.Get("/large-chunked", [note](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.set_chunked_content_provider("text/plain",
                                       [](std::size_t offset, httplib::DataSink& sink) {
                                         if (offset >= (64 << 10)) {
                                           sink.done();
                                           return true;
                                         }
                                         const std::string piece(1024, 'x');
                                         return sink.write(piece.data(), piece.size());
                                       });
    });
    runner = std::make_unique<LocalServer>(server);
  }

  ~HttpClientTest() override {
    {
      std::lock_guard lock(release_mutex);
      released = true;
    }
    release.notify_all();
    runner.reset();
  }

  std::string url(std::string_view path) const { return runner->url() + std::string(path); }

  static Client client(ClientOptions options = {}) {
    auto made = Client::create(options);
    EXPECT_TRUE(made) << made.error().text();
    return std::move(*made);
  }

  httplib::Server server;
  std::unique_ptr<LocalServer> runner;
  Seen seen;
  std::mutex release_mutex;
  std::condition_variable release;
  bool released = false;
};

TEST_F(HttpClientTest, SendsMethodHeadersAndBodyAsGiven) {
  Client c = client();
  Request post{Method::post,
               url("/echo"),
               {header("apikey", "key-1"), header("Content-Type", "application/json")},
               crypto::SecretBytes::from_text(R"({"a":1})"),
               std::nullopt};
  auto reply = c.send(post);
  ASSERT_TRUE(reply) << reply.error().text();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body.text(), R"(echo:{"a":1})");
  EXPECT_FALSE(reply->body_error);
  {
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, R"({"a":1})");
    EXPECT_EQ(seen.headers.count("apikey"), 1u);
    EXPECT_EQ(seen.headers.find("apikey")->second, "key-1");
    EXPECT_EQ(seen.headers.count("Content-Type"), 1u);
    EXPECT_EQ(seen.headers.find("Content-Type")->second, "application/json");
    EXPECT_EQ(seen.headers.count("Expect"), 0u);
  }

  auto removed = c.send(Request{Method::delete_, url("/echo"), {}, {}, std::nullopt});
  ASSERT_TRUE(removed);
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.method, "DELETE");
  EXPECT_EQ(seen.count, 2);
}

TEST_F(HttpClientTest, PostWithoutContentTypeGetsNoneAdded) {
  auto reply = client().send(
      Request{Method::post, url("/echo"), {}, crypto::SecretBytes::from_text("x"), std::nullopt});
  ASSERT_TRUE(reply);
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.headers.count("Content-Type"), 0u);
}

TEST_F(HttpClientTest, AnyStatusComesBackWithItsBody) {
  auto reply = client().send(Request{Method::get, url("/teapot"), {}, {}, std::nullopt});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 418);
  EXPECT_EQ(reply->body.text(), "short and stout");
  // The Date header, named in any case, as the server wrote it.
  EXPECT_EQ(reply->date, "Sun, 06 Nov 1994 08:49:37 GMT");
}

TEST_F(HttpClientTest, ABodyOverTheLimitIsNotReadOn) {
  for (const char* path : {"/large", "/large-chunked"}) {
    Request get{Method::get, url(path), {}, {}, std::nullopt};
    get.max_body = 4096;
    auto reply = client().send(get);
    ASSERT_TRUE(reply) << path << ": " << reply.error().text();
    EXPECT_EQ(reply->status, 200) << path;
    EXPECT_TRUE(reply->body_too_large) << path;
    EXPECT_TRUE(reply->body_error) << path;
    EXPECT_LE(reply->body.size(), 4096u) << path;
    get.max_body = 64 << 10;
    auto whole = client().send(get);
    ASSERT_TRUE(whole) << path;
    EXPECT_FALSE(whole->body_too_large) << path;
    EXPECT_EQ(whole->body.size(), std::size_t{64} << 10) << path;
  }
}

TEST_F(HttpClientTest, RedirectsAreNotFollowed) {
  httplib::Server elsewhere;
  int elsewhere_hits = 0;
  elsewhere.Get(".*", [&](const httplib::Request&, httplib::Response&) { ++elsewhere_hits; });
  LocalServer other(elsewhere);
  server.Get("/moved", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(other.url() + "/stolen", 302);
  });
  auto reply = client().send(
      Request{Method::get, url("/moved"), {header("x-session-token", "t")}, {}, std::nullopt});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 302);
  EXPECT_EQ(elsewhere_hits, 0);
}

TEST_F(HttpClientTest, TheTimeLimitEndsARequest) {
  ClientOptions options;
  options.timeout = 10s;
  Client c = client(options);
  auto reply = c.send(Request{Method::get, url("/slow"), {}, {}, 200ms});
  ASSERT_FALSE(reply);
  EXPECT_NE(reply.error().text().find("timed out"), std::string::npos) << reply.error().text();
}

TEST_F(HttpClientTest, AReplyCutAfterItsHeadKeepsItsStatus) {
  auto reply = client().send(Request{Method::get, url("/cut"), {}, {}, std::nullopt});
  ASSERT_TRUE(reply) << reply.error().text();
  EXPECT_EQ(reply->status, 200);
  ASSERT_TRUE(reply->body_error);
  EXPECT_FALSE(reply->body_error->empty());
}

TEST_F(HttpClientTest, NoServerIsAnError) {
  int port = 0;
  {
    httplib::Server gone;
    LocalServer briefly(gone);
    port = briefly.port();
  }
  auto reply = client().send(
      Request{Method::get, "http://127.0.0.1:" + std::to_string(port) + "/", {}, {}, std::nullopt});
  ASSERT_FALSE(reply);
  EXPECT_FALSE(reply.error().text().empty());
}

TEST_F(HttpClientTest, AHeaderValueWithALineBreakIsRefusedBeforeSending) {
  auto reply = client().send(Request{Method::get,
                                     url("/echo"),
                                     {header("x-session-token", "abc\r\nX-Evil: 1")},
                                     {},
                                     std::nullopt});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().text(), "Invalid value in header x-session-token");
  EXPECT_EQ(reply.error().text().find("abc"), std::string::npos);
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.count, 0);
}

TEST_F(HttpClientTest, AnUntrustedCertificateIsRefused) {
  testing_support::TempDir dir;
  const auto tls = testing_support::write_self_signed_certificate(dir.path());
  httplib::SSLServer secure(tls.certificate.c_str(), tls.private_key.c_str());
  ASSERT_TRUE(secure.is_valid());
  int hits = 0;
  secure.Get(".*", [&](const httplib::Request&, httplib::Response&) { ++hits; });
  LocalServer running(secure);
  auto reply = client().send(Request{Method::get, running.url(true) + "/", {}, {}, std::nullopt});
  ASSERT_FALSE(reply);
  EXPECT_NE(reply.error().text().find("certificate"), std::string::npos) << reply.error().text();
  EXPECT_EQ(hits, 0);
}

TEST_F(HttpClientTest, AnInvalidProxyFailsTheClient) {
  ClientOptions options;
  options.proxy_url = "ftp://proxy.example";
  auto made = Client::create(options);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().text(), "Invalid proxy URL: unsupported proxy scheme `ftp`");
}

// Sets environment variables for one test and restores them after it.
class EnvironmentGuard {
 public:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvironmentGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(HttpClientTest, TheConfiguredProxyCarriesEveryRequest) {
  RecordingProxy proxy;
  EnvironmentGuard env;
  env.set("NO_PROXY", "*");
  env.set("no_proxy", "*");
  ClientOptions options;
  options.proxy_url = proxy.host_port();
  auto reply = client(options).send(Request{Method::get, url("/echo"), {}, {}, std::nullopt});
  ASSERT_TRUE(reply) << reply.error().text();
  EXPECT_EQ(reply->body.text(), "echo:");
  EXPECT_EQ(proxy.requests(), std::vector<std::string>{"GET " + url("/echo")});
}

TEST_F(HttpClientTest, EnvironmentProxiesAreIgnored) {
  RecordingProxy proxy;
  EnvironmentGuard env;
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    env.set(name, proxy.url());
  }
  env.set("NO_PROXY", "");
  env.set("no_proxy", "");
  auto reply = client().send(Request{Method::get, url("/echo"), {}, {}, std::nullopt});
  ASSERT_TRUE(reply) << reply.error().text();
  EXPECT_TRUE(proxy.requests().empty());
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.count, 1);
}

}  // namespace
}  // namespace quillet::http
